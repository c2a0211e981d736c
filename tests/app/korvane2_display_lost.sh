#!/bin/sh
# korvane2 on a real X server (Xvfb) whose server is killed under the running telephone: Qt
# ends the process from inside its loop, and the telephone must still end as on a quit (its
# window place saved, its threads stopped before the statics go: no sanitizer report, an exit
# status below 128). With "call", the server goes while a call dialled after the start is
# connected: the call is journaled as at a quit (not as ended with the program, and with the
# network's time), and no calls-up file is left behind. With "question", the server goes while
# the window asks whether to call back a busy party: Qt ends the process from inside the
# question's loop, whose box must outlive the window it belongs to.
# Skips where Xvfb (or, for "question", xdotool) is missing.
# Usage: korvane2_display_lost.sh KORVANE2 ISDNSIM [idle|call|question]
set -eu
korvane2=$1
isdnsim=$2
mode=${3:-idle}
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIPPED: Xvfb is missing (Debian package xvfb)"
    exit 0
fi
if [ "$mode" = question ] && ! command -v xdotool >/dev/null 2>&1; then
    echo "SKIPPED: xdotool is missing (Debian package xdotool)"
    exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/desktop_home.sh"
simpid= xpid=
desktop_home
trap 'kill $simpid $xpid 2>/dev/null || true; rm -rf "$home"' EXIT
number=0301234567 busy=0307654321
printf '[controller 1]\nchannels = 2\nmsn = 5551 5552\nservices = hold ccbs\n' >"$home/sim.conf"
printf '[party %s]\nscript = alert; answer; echo\n' "$number" >>"$home/sim.conf"
printf '[party %s]\nscript = busy\n' "$busy" >>"$home/sim.conf"
start_simulator "$isdnsim" "$home/sim.conf" --control "$home/sim.ctl"
sim() { "$isdnsim" --control "$home/sim.ctl" --send "$1"; }
# The server picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$home/display" >"$home/xvfb.log" 2>&1 &
xpid=$!
wait_for "$home/display" "[0-9]" "Xvfb"
DISPLAY=":$(cat "$home/display")" QT_QPA_PLATFORM=xcb "$korvane2" -D -Q \
    >"$home/korvane2.out" 2>"$home/korvane2.err" &
pid=$!
wait_for "$home/korvane2.out" "started" "korvane2" 300
data="$home/data/Korvane 2"
if [ "$mode" = call ]; then
    # Dialled once the window is up (a second korvane2 hands the number over), so that what
    # the call looks up is first used after the start.
    QT_QPA_PLATFORM=offscreen "$korvane2" "-N$number" >"$home/second.out" 2>&1 ||
        { echo "the second korvane2 failed:"; cat "$home/second.out"; exit 1; }
    sim "wait 1 state=active 60000" | grep -q "^ok" ||
        { echo "the call was not connected"; sim status; exit 1; }
    ls "$data" | grep -q "^calls-up\." || { echo "no calls-up file while the call is up"; exit 1; }
elif [ "$mode" = question ]; then
    visible() { DISPLAY=":$(cat "$home/display")" xdotool search --onlyvisible --pid $pid | wc -l; }
    shown=$(visible)
    QT_QPA_PLATFORM=offscreen "$korvane2" "-N$busy" >"$home/second.out" 2>&1 ||
        { echo "the second korvane2 failed:"; cat "$home/second.out"; exit 1; }
    tries=0
    until [ "$(visible)" -gt "$shown" ]; do
        tries=$((tries + 1))
        [ $tries -lt 300 ] || { echo "no question after the busy call"; sim calls; exit 1; }
        sleep 0.1
    done
fi
kill -KILL $xpid
wait_for_exit $pid 300 "korvane2 did not end without its display"
status=0
wait $pid || status=$?
cat "$home/korvane2.err"
if grep -q "runtime error\|ERROR: \(Address\|Leak\|Thread\)Sanitizer\|pure virtual" "$home/korvane2.err"; then
    echo "korvane2 did not end cleanly without its display (status $status)"
    exit 1
fi
[ "$status" -lt 128 ] || { echo "korvane2 died of signal $((status - 128)) without its display"; exit 1; }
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
if [ "$mode" = call ]; then
    ! ls "$data" | grep -q "^calls-up\." ||
        { echo "a calls-up file was left behind:"; ls "$data"; exit 1; }
    journal=$("$(dirname "$korvane2")/kvdb" dump journal "$data/journal.dat") ||
        { echo "no journal after the end:"; echo "$journal"; exit 1; }
    echo "$journal"
    [ "$(echo "$journal" | grep -c "^Party2.Digits: $number$")" = 1 ] ||
        { echo "the call is not journaled once"; exit 1; }
    ! echo "$journal" | grep -q "^Text2: ..*" ||
        { echo "the call is journaled as ended with the program"; exit 1; }
    # The journal's duration is the network's, within the second the telephone counts in.
    record=$(sim calls | grep "^record 1 ")
    echo "$record"
    network=$(echo "$record" | sed -n 's/.* connected=\([0-9.]*\) left=\([0-9.]*\) .*/\2 \1/p' |
        awk '{ printf "%d", $1 - $2 }')
    journaled=$(echo "$journal" | sed -n 's/^Duration: //p')
    [ "$journaled" -ge $((network - 1)) ] && [ "$journaled" -le $((network + 1)) ] ||
        { echo "journaled $journaled s, the network had $network s"; exit 1; }
fi
echo "korvane2 ended as on a quit when its display went away (status $status, $mode)"
