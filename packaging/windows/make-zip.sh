#!/usr/bin/env bash
# nord5-cli.exe (without its debugging symbols) and README.txt in BUILD/nord5-cli-windows-x64.zip.
#   packaging/windows/make-zip.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
stage=$build/package/nord5-cli
rm -rf "$build/package"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/nord5-cli.exe" "$build/bin/nord5-cli.exe"
# Windows editors want CR LF.
sed 's/$/\r/' "$here/README.txt" >"$stage/README.txt"
zip_file=$build/nord5-cli-windows-x64.zip
rm -f "$zip_file"
(cd "$build/package" && zip -q -r "$zip_file" nord5-cli)
unzip -l "$zip_file"
