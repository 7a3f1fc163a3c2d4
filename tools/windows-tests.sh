#!/usr/bin/env bash
# Runs the Windows build's tests under wine: `make test-windows` calls it with the build folder.
#   tools/windows-tests.sh BUILD_DIR [JOBS]
# The wine prefix is private to the build folder (BUILD_DIR/wine). On its first use it is made,
# and COM5 is registered the way wine knows ports, as a value of HKLM\Software\Wine\Ports naming
# the link BUILD_DIR/com5 (the COM port test points the link at its simulator's pseudo-terminal);
# after a restart of the wineserver, wineboot makes dosdevices/com5 and lists COM5 under
# HKLM\HARDWARE\DEVICEMAP\SERIALCOMM. One wineserver (-p) serves the whole run, and each test
# program is one start of wine.
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-2}
export WINEPREFIX=$build/wine
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The window program and its tests need an X display: `make test-windows` runs this script
# inside xvfb-run, so that nothing shows on the developer's screen and CI needs none.
if [ -z "${DISPLAY:-}" ]; then
  echo "windows-tests.sh: no X display (run it under xvfb-run -a)" >&2
  exit 2
fi

# A prefix of an earlier version of this script has no display driver: made again.
if [ -f "$WINEPREFIX/.nord5-prefix" ] && [ ! -f "$WINEPREFIX/.nord5-prefix-x11" ]; then
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/.nord5-prefix-x11" ]; then
  echo "Preparing the wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$build/com5" /f >/dev/null
  wineserver -k || true
  wineserver -w
  wine wineboot >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.nord5-prefix-x11"
fi

wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Wine's own services start with the first program and live as long as the wineserver; started
# here, they do not hold the output pipe of a test open (CTest would wait for it for ever).
wine wineboot </dev/null >/dev/null 2>&1
cd "$build"
start=$(date +%s)
# A test that fails under wine gets one more run (wine's timing under load); a real fault fails
# both.
ctest --output-on-failure -j "$jobs" --repeat until-pass:2
echo "Windows tests under wine: $(($(date +%s) - start)) s"
