#!/usr/bin/env bash
# The Windows installation folder (stripped programs, Qt's libraries and plugins, README.txt and
# LICENSE.txt) as BUILD/nord5-config-<version>-windows-x64.zip; the programs run from wherever
# the folder is unpacked.
#   packaging/windows/make-zip.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
name=nord5-config-$version-windows-x64
stage=$build/package/$name
rm -rf "$build/package"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
zip_file=$build/$name.zip
rm -f "$zip_file"
(cd "$build/package" && zip -q -r "$zip_file" "$name")
unzip -l "$zip_file"
