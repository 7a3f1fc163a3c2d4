#!/usr/bin/env bash
# nord5-cli.exe under wine against nord5-meter-sim on a pseudo-terminal. Wine knows the port as
# COM5: the prefix's HKLM\Software\Wine\Ports names the symbolic link LINK, and every simulator
# started here points LINK at its pseudo-terminal. The Linux nord5-cli on the same simulator
# gives what the Windows program must give: the same configuration bytes, the same JSON, the same
# telegrams of a meter that does not answer.
#   com_port_end_to_end.sh CLI_EXE HOST_BIN_DIR LINK
# Runs under the wine prefix and wineserver of the environment (WINEPREFIX).
set -u
cli_exe=$1
host_bin=$2
link=$3
work=$(mktemp -d)
sim_pid=
failures=0

cleanup() {
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

start_sim() {
  XDG_RUNTIME_DIR=$work "$host_bin/nord5-meter-sim" --link "$link" "$@" >"$work/sim.out" 2>/dev/null &
  sim_pid=$!
  for _ in $(seq 50); do
    [ -s "$work/sim.out" ] && [ -L "$link" ] && return 0
    sleep 0.1
  done
  fail "nord5-meter-sim did not start ($*)"
  return 1
}

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_pid=
  fi
}

# The Windows program on COM5, and the Linux one on the same pseudo-terminal. Each keeps its
# settings in a folder of its own.
win() { wine "$cli_exe" "$@"; }
lin() { XDG_DATA_HOME=$work/linux-data "$host_bin/nord5-cli" "$@"; }

# The TX lines of a --trace on stderr, without their times.
sent() { awk '$2 == "TX" { $1 = ""; $2 = ""; print }' "$1" | tr -d '\r'; }
# The times of the TX lines.
sent_times() { awk '$2 == "TX" { print $1 }' "$1" | tr -d '\r'; }
# A read-data JSON without the values that follow the simulator's clock (the minute of the
# timestamp, the hours counted to a hundredth), which may tick between the two programs' reads.
steady_json() {
  tr -d '\r' <"$1" | /usr/bin/python3 -c '
import json, sys
doc = json.load(sys.stdin)
clocked = {i for i, name in enumerate(doc["columns"])
           if name in ("Timestamp", "OnTime, h", "Operation Time, h")}
for row in doc["rows"]:
    for i in clocked:
        if i < len(row):
            row[i] = "-"
print(json.dumps(doc, sort_keys=True))'
}

# --- ports: wine lists the link as COM5 (from SERIALCOMM).
if ! win ports | tr -d '\r' | grep -qx COM5; then
  fail "nord5-cli.exe ports does not list COM5"
fi

# --- read-config: the same 748 bytes as the Linux program reads.
start_sim --id 11223344 || exit 1
win read-config --port COM5 --out "$work/win.cfg" 2>"$work/win.err"
status=$?
[ "$status" -eq 0 ] || fail "read-config on COM5 ended with $status: $(cat "$work/win.err")"
lin read-config --port "$link" --out "$work/linux.cfg" 2>/dev/null || fail "Linux read-config failed"
[ "$(stat -c %s "$work/win.cfg" 2>/dev/null)" = 748 ] || fail "read-config did not write 748 bytes"
cmp -s "$work/win.cfg" "$work/linux.cfg" || fail "read-config: Windows and Linux files differ"

# --- read-data and scan: the same JSON.
win read-data --kind current --json --port COM5 >"$work/win.json" 2>/dev/null
lin read-data --kind current --json --port "$link" >"$work/linux.json" 2>/dev/null
[ "$(steady_json "$work/win.json")" = "$(steady_json "$work/linux.json")" ] ||
  fail "read-data --json differs"
[ -s "$work/linux.json" ] || fail "read-data gave no JSON"
win scan --primary 0-5 --json --port COM5 >"$work/win-scan.json" 2>/dev/null
lin scan --primary 0-5 --json --port "$link" >"$work/linux-scan.json" 2>/dev/null
tr -d '\r' <"$work/win-scan.json" | cmp -s - "$work/linux-scan.json" || fail "scan --json differs"
grep -q 11223344 "$work/linux-scan.json" || fail "scan did not find the meter"
stop_sim

# --- write-config: a meter with another identification takes the file; a read gives it back.
start_sim || exit 1
lin read-config --port "$link" --out "$work/before.cfg" 2>/dev/null
cmp -s "$work/before.cfg" "$work/win.cfg" && fail "the second meter already holds the file"
win write-config --in "$work/win.cfg" --port COM5 2>"$work/write.err"
status=$?
[ "$status" -eq 0 ] || fail "write-config on COM5 ended with $status: $(cat "$work/write.err")"
lin read-config --port "$link" --out "$work/after.cfg" 2>/dev/null
cmp -s "$work/after.cfg" "$work/win.cfg" || fail "write-config: the meter does not hold the file"
stop_sim

# --- a silent meter: "Device can't answer" after the same ten telegrams, about a second apart.
start_sim --mute || exit 1
win read-config --trace --port COM5 --out "$work/none.cfg" 2>"$work/win-mute.err"
win_status=$?
lin read-config --trace --port "$link" --out "$work/none.cfg" 2>"$work/linux-mute.err"
linux_status=$?
stop_sim
[ "$win_status" -eq 3 ] && [ "$linux_status" -eq 3 ] ||
  fail "silent meter: status $win_status on Windows, $linux_status on Linux (3 expected)"
tr -d '\r' <"$work/win-mute.err" | grep -qx "Device can't answer" ||
  fail "silent meter: no \"Device can't answer\""
[ "$(sent "$work/win-mute.err" | wc -l)" -eq 10 ] || fail "silent meter: not ten telegrams"
sent "$work/win-mute.err" >"$work/win-mute.tx"
sent "$work/linux-mute.err" >"$work/linux-mute.tx"
cmp -s "$work/win-mute.tx" "$work/linux-mute.tx" || fail "silent meter: other telegrams than on Linux"
previous=
for t in $(sent_times "$work/win-mute.err"); do
  if [ -n "$previous" ]; then
    gap=$((t - previous))
    { [ "$gap" -ge 900 ] && [ "$gap" -le 1500 ]; } || fail "silent meter: $gap ms between telegrams"
  fi
  previous=$t
done

if [ "$failures" -gt 0 ]; then
  for f in win.err write.err win-mute.err linux-mute.err; do
    [ -s "$work/$f" ] && { echo "--- $f"; cat "$work/$f"; }
  done
  exit 1
fi
echo "COM5 end to end: all checks passed"
