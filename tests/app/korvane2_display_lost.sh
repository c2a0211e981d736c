#!/bin/sh
# korvane2 on a real X server (Xvfb) whose server is killed under the running telephone: Qt
# ends the process from inside its loop, and the telephone must still end as on a quit (its
# window place saved, its threads stopped before the statics go: no sanitizer report).
# Skips where Xvfb is missing.
# Usage: korvane2_display_lost.sh KORVANE2 ISDNSIM
set -eu
korvane2=$1
isdnsim=$2
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIPPED: Xvfb is missing (Debian package xvfb)"
    exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/desktop_home.sh"
simpid= xpid=
desktop_home
trap 'kill $simpid $xpid 2>/dev/null || true; rm -rf "$home"' EXIT
printf '[controller 1]\nchannels = 2\nmsn = 5551 5552\n' >"$home/sim.conf"
start_simulator "$isdnsim" "$home/sim.conf"
# The server picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$home/display" >"$home/xvfb.log" 2>&1 &
xpid=$!
wait_for "$home/display" "[0-9]" "Xvfb"
DISPLAY=":$(cat "$home/display")" QT_QPA_PLATFORM=xcb "$korvane2" -D -Q \
    >"$home/korvane2.out" 2>"$home/korvane2.err" &
pid=$!
wait_for "$home/korvane2.out" "started" "korvane2" 300
kill -KILL $xpid
wait_for_exit $pid 300 "korvane2 did not end without its display"
status=0
wait $pid || status=$?
cat "$home/korvane2.err"
if grep -q "runtime error\|ERROR: \(Address\|Leak\|Thread\)Sanitizer\|pure virtual" "$home/korvane2.err"; then
    echo "korvane2 did not end cleanly without its display (status $status)"
    exit 1
fi
key='Software\Dravenholt Software\Korvane 2\Settings\Windows'
"$(dirname "$korvane2")/kvreg" get "$key" MainWndLeft >/dev/null ||
    { echo "the window's place was not saved when the display went away"; exit 1; }
grep -rq --include=debug.txt "App:EndAtExit" "$home" ||
    { echo "the trace does not show the end at exit"; exit 1; }
# The start-up's checkpoints (trace lines end in CR LF), in their order: before the hidden
# form's start, then after it.
trace=$(find "$home" -name debug.txt | head -1)
order=$(tr -d '\r' <"$trace" | grep -x "App:Init\|App:KV\|KVMain:startup\|App:Main" | tr '\n' ' ')
[ "$order" = "App:Init App:KV KVMain:startup App:Main " ] ||
    { echo "the start-up's checkpoints are out of order: $order"; exit 1; }
echo "korvane2 ended as on a quit when its display went away (status $status)"
