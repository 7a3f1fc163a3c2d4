#!/usr/bin/env bash
# The setup program under wine, as a technician uses it: a silent installation into Program
# Files, the installed nord5-config.exe reading nord5-meter-sim's configuration through COM5 into
# its pages and saving it, its about window, and the uninstaller leaving nothing behind.
#   installer_end_to_end.sh SETUP_EXE HOST_BIN_DIR LINK VERSION
# Runs under the wine prefix, wineserver and X display of the environment (tools/windows-tests.sh).
set -u
setup=$1
host_bin=$2
link=$3
version=$4
work=$(mktemp -d)
sim_pid=
failures=0
folder="VARMELINOX NORD5 User configurator"
install_dir=$WINEPREFIX/drive_c/Program\ Files/$folder
menu_dir=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/$folder
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$folder"

cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# waits up to $1 seconds for the command after it to succeed
wait_for() {
  local limit=$1
  shift
  for _ in $(seq $((limit * 5))); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

gone() { [ ! -e "$1" ]; }

# --- silent installation
timeout 300 wine "$setup" /S
status=$?
[ "$status" -eq 0 ] || fail "setup /S ended with $status"
for f in nord5-config.exe nord5-cli.exe Uninstall.exe Qt6Core.dll Qt6Widgets.dll Qt6Gui.dll \
         Qt6PrintSupport.dll Qt6Network.dll libstdc++-6.dll libgcc_s_seh-1.dll \
         libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll LICENSE.txt \
         README.txt; do
  [ -f "$install_dir/$f" ] || fail "not installed: $f"
done
ls "$menu_dir"/*.lnk >/dev/null 2>&1 || fail "no Start menu entry in $menu_dir"
wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 ||
  fail "no uninstaller registered under $uninstall_key"
if [ "$failures" -gt 0 ]; then
  echo "installed files:"; (cd "$install_dir" 2>/dev/null && find . | sort)
  exit 1
fi

# --- the installed program reads the meter through COM5 and saves what it read
XDG_RUNTIME_DIR=$work "$host_bin/nord5-meter-sim" --link "$link" --id 10203040 >"$work/sim.out" \
  2>/dev/null &
sim_pid=$!
wait_for 10 test -L "$link" || fail "nord5-meter-sim did not start"
shot_w=$(winepath -w "$work/read.png")
save_w=$(winepath -w "$work/read.meterConfig")
NORD5_SCREENSHOT="$shot_w" NORD5_SCREENSHOT_READ=1 NORD5_SCREENSHOT_PORT=COM5 \
  NORD5_SCREENSHOT_SAVE="$save_w" NORD5_SCREENSHOT_TAB=1 \
  timeout 180 wine "$install_dir/nord5-config.exe"
status=$?
[ "$status" -eq 0 ] || fail "nord5-config.exe ended with $status"
[ -s "$work/read.png" ] || fail "no picture of the window after the read"
XDG_DATA_HOME=$work/linux-data "$host_bin/nord5-cli" read-config --port "$link" \
  --out "$work/meter.meterConfig" 2>/dev/null || fail "the Linux nord5-cli could not read the meter"
[ "$(stat -c %s "$work/read.meterConfig" 2>/dev/null)" = 748 ] ||
  fail "the saved configuration is not 748 bytes"
cmp -s "$work/read.meterConfig" "$work/meter.meterConfig" ||
  fail "the saved configuration differs from the meter's memory"
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null
sim_pid=

# --- the about window: the version comes from the program file's version resource
about_w=$(winepath -w "$work/about.png")
NORD5_SCREENSHOT_ABOUT="$about_w" timeout 120 wine "$install_dir/nord5-config.exe"
[ -s "$work/about.png" ] || fail "no picture of the about window"
tr -d '\r' <"$work/about.png.txt" 2>/dev/null | grep -qF "$version" ||
  fail "the about window does not show the version $version"

# Pictures for whoever looks at a failed run or the README.
if [ -n "${NORD5_KEEP_PICTURES:-}" ]; then
  cp "$work/read.png" "$work/about.png" "$NORD5_KEEP_PICTURES/" 2>/dev/null
fi

# --- the uninstaller removes every installed file, the Start menu entries and its registration.
# It copies itself away and returns at once: wait for the folder to go.
timeout 120 wine "$install_dir/Uninstall.exe" /S
wait_for 120 gone "$install_dir" || {
  fail "files left after uninstalling:"
  (cd "$install_dir" && find . -type f | sort)
}
gone "$menu_dir" || fail "Start menu entries left in $menu_dir"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall registration is left"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "installer end to end: all checks passed"
