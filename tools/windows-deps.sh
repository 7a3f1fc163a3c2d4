#!/usr/bin/env bash
# Third-party libraries of the Windows window program, cross-built once from Debian's own source
# packages into a cache outside the clone:
#   qtbase   (Core, Gui, Widgets, Network, PrintSupport, Test; shared, as Qt's license asks)
#   libcurl  (static, Schannel for TLS, nothing else)
#   libsodium (static)
#   QCustomPlot (its two source files, compiled into the program by our CMake)
# Each lands in $NORD5_MINGW_CACHE/<name>-<version>/ (default ~/.cache/nord5/mingw) with a file
# `complete` written last, naming the Debian source version; a library whose folder has it is
# taken as it is, so a second run takes seconds. A build that stops half way leaves no `complete`
# and is started again from scratch.
#   windows-deps.sh SOURCE_DIR [JOBS]
# Prints nothing but progress; the folder to hand to CMake is $NORD5_MINGW_CACHE.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
cache=${NORD5_MINGW_CACHE:-$HOME/.cache/nord5/mingw}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32

qt_version=6.4.2
curl_version=7.88.1
sodium_version=1.0.18
qcustomplot_version=2.1.0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

say() { echo "windows-deps: $*"; }

have() { [ -f "$cache/$1/complete" ]; }

# Debian's sources: apt-get source needs a deb-src line for the suites the machine uses.
ensure_deb_src() {
  if apt-get source --print-uris qt6-base >/dev/null 2>&1; then return 0; fi
  local list=/etc/apt/sources.list.d/nord5-deb-src.sources
  say "adding Debian's source packages to apt ($list)"
  $SUDO tee "$list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $SUDO apt-get update -qq
}

ensure_tools() {
  local missing=""
  for p in dpkg-dev autoconf automake libtool make cmake ninja-build g++-mingw-w64-x86-64-posix \
           qt6-base-dev qt6-base-dev-tools; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    say "installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
  fi
}

# fetch PACKAGE: unpacks Debian's source of PACKAGE into a fresh work folder; prints its path and
# records the source version in $work/version.
fetch() {
  local package=$1 work=$cache/.work/$1
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$package" >/dev/null 2>&1) ||
    { say "apt-get source $package failed"; return 1; }
  local dsc
  dsc=$(ls "$work"/*.dsc | head -n 1)
  sed -n 's/^Version: //p' "$dsc" >"$work/version"
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

finish() { # finish NAME WORK: marks the install complete and drops the sources
  cp "$cache/.work/$1/version" "$cache/$2/complete"
  rm -rf "$cache/.work/$1"
}

# cmake_build SRC PREFIX [CMAKE ARGS...]: configures SRC for Windows into SRC/build, builds it and
# installs it into PREFIX; the logs stay in SRC, their end is shown on failure.
cmake_build() {
  local src=$1 prefix=$2
  shift 2
  cmake -S "$src" -B "$src/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" \
    >"$src/configure.log" 2>&1 || { tail -n 40 "$src/configure.log"; return 1; }
  cmake --build "$src/build" -j "$jobs" >"$src/build.log" 2>&1 ||
    { tail -n 60 "$src/build.log"; return 1; }
  cmake --install "$src/build" >/dev/null
}

build_qtbase() {
  local name=qtbase-$qt_version
  have "$name" && return 0
  say "building qtbase $qt_version for Windows (the first time about 25 minutes)"
  local src prefix=$cache/$name
  src=$(fetch qt6-base)
  rm -rf "$prefix"
  # No tablet events (Debian's source drops wintab.h), no SQL, D-Bus or OpenGL (INPUT_opengl: the
  # feature switch alone leaves dynamic OpenGL on, which the Windows platform plugin then fails
  # to compile without); no examples or tests. The host's Qt (Debian's) provides moc, rcc, uic.
  cmake_build "$src" "$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no \
    -DFEATURE_openssl=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  finish qt6-base "$name"
}

build_sodium() {
  local name=libsodium-$sodium_version
  have "$name" && return 0
  say "building libsodium $sodium_version for Windows"
  local src prefix=$cache/$name
  src=$(fetch libsodium)
  rm -rf "$prefix"
  (cd "$src" && autoreconf -fi >/dev/null 2>&1 &&
     ./configure --host=$host CC=$host-gcc-posix --prefix="$prefix" --disable-shared \
       --enable-static --with-pic >configure.log 2>&1 &&
     make -j "$jobs" >build.log 2>&1 && make install >/dev/null 2>&1) ||
    { tail -n 40 "$src"/*.log; return 1; }
  finish libsodium "$name"
}

build_curl() {
  local name=curl-$curl_version
  have "$name" && return 0
  say "building libcurl $curl_version (Schannel) for Windows"
  local src prefix=$cache/$name
  src=$(fetch curl)
  rm -rf "$prefix"
  cmake_build "$src" "$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF -DENABLE_UNICODE=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DHTTP_ONLY=OFF
  finish curl "$name"
}

get_qcustomplot() {
  local name=qcustomplot-$qcustomplot_version
  have "$name" && return 0
  say "fetching QCustomPlot $qcustomplot_version's source"
  local src prefix=$cache/$name
  src=$(fetch qcustomplot)
  rm -rf "$prefix"
  mkdir -p "$prefix"
  cp "$src/qcustomplot.h" "$src/qcustomplot.cpp" "$prefix/"
  [ -f "$src/GPL.txt" ] && cp "$src/GPL.txt" "$prefix/"
  finish qcustomplot "$name"
}

mkdir -p "$cache"
if have qtbase-$qt_version && have libsodium-$sodium_version && have curl-$curl_version &&
   have qcustomplot-$qcustomplot_version; then
  exit 0
fi
ensure_tools
ensure_deb_src
build_sodium
build_curl
get_qcustomplot
build_qtbase
say "ready in $cache"
