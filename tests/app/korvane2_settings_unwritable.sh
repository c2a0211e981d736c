#!/bin/sh
# korvane2 on a real X server (Xvfb) whose settings folder stops taking writes while it runs:
# read-only (a bind mount remounted read-only) or its disk full (a small tmpfs filled up),
# each in the telephone's own mount namespace. Ended one way (the window's quit, -X, SIGTERM,
# SIGHUP, or its display killed), it ends as on a quit: nothing aborts, the failure is said
# once, in the telephone's language, with what to do, and the exit status is 3 (1 when the
# display went: the end comes through the toolkit's exit()).
# Skips where Xvfb, xdotool or a mount namespace is missing.
# Usage: korvane2_settings_unwritable.sh KORVANE2 ISDNSIM read-only|full quit|X|TERM|HUP|display
set -eu
korvane2=$1
isdnsim=$2
fault=$3
way=$4
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
    echo "SKIPPED: Xvfb or xdotool is missing (Debian packages xvfb, xdotool)"
    exit 0
fi
if ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIPPED: a mount namespace of the test's own needs root and unshare (util-linux)"
    exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/desktop_home.sh"
simpid= xpid= pid=
desktop_home
trap 'kill $simpid $xpid $pid 2>/dev/null || true; rm -rf "$home"' EXIT
printf '[controller 1]\nchannels = 2\nmsn = 5551 5552\n' >"$home/sim.conf"
start_simulator "$isdnsim" "$home/sim.conf"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$home/display" >"$home/xvfb.log" 2>&1 &
xpid=$!
wait_for "$home/display" "[0-9]" "Xvfb"
export DISPLAY=":$(cat "$home/display")"
settings="$XDG_CONFIG_HOME/Korvane 2"
mkdir -p "$settings"
case $fault in
    read-only)
        mount='mount --bind "$1" "$1"'
        fail='mount -o remount,bind,ro "$1"'
        remedy='beschreibbar' ;;
    full)
        mount='mount -t tmpfs -o size=256k,mode=0700 tmpfs "$1"'
        fail='cat /dev/zero >"$1/filler" 2>/dev/null; test -s "$1/filler"'
        remedy='Platz auf dem Datentr' ;;
    *) echo "unknown fault $fault"; exit 2 ;;
esac
QT_QPA_PLATFORM=xcb unshare -m --propagation private sh -c "$mount && exec \"\$0\" -D -Q" \
    "$korvane2" "$settings" >"$home/korvane2.out" 2>"$home/korvane2.err" &
pid=$!
wait_for "$home/korvane2.out" "started" "korvane2" 300
window=$(xdotool search --sync --onlyvisible --name "Korvane" | head -1)
# A place of its own, so that the end has a changed place to save.
xdotool windowmove --sync "$window" 123 77
nsenter -t $pid -m sh -c "$fail" sh "$settings" || { echo "the folder did not fail"; exit 1; }
case $way in
    quit)
        # The last item of the phone menu; with no call up it ends without a question.
        xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
        xdotool key --window "$window" alt+t
        sleep 0.5
        xdotool key --window "$window" Up Return ;;
    X) QT_QPA_PLATFORM=offscreen "$korvane2" -X >"$home/second.out" 2>&1 ||
           { echo "korvane2 -X failed:"; cat "$home/second.out"; exit 1; } ;;
    TERM | HUP) kill -$way $pid ;;
    display) kill -KILL $xpid ;;
    *) echo "unknown way $way"; exit 2 ;;
esac
wait_for_exit $pid 300 "korvane2 did not end ($way)"
status=0
wait $pid || status=$?
pid=
cat "$home/korvane2.err"
if grep -q "terminate called\|runtime error\|ERROR: \(Address\|Leak\|Thread\)Sanitizer\|pure virtual" \
    "$home/korvane2.err"; then
    echo "korvane2 did not end cleanly ($way, status $status)"
    exit 1
fi
want=3
[ "$way" != display ] || want=1
[ "$status" = "$want" ] || { echo "korvane2 ended with status $status ($way), not $want"; exit 1; }
# The first failure of the end: the settings' save, or the windows' places after it.
said=$(grep -c "^korvane2: .* konnten nicht gespeichert werden: " "$home/korvane2.err" || true)
[ "$said" = 1 ] || { echo "the failure was said $said times, not once ($way)"; exit 1; }
grep "^korvane2: .* konnten nicht gespeichert werden: " "$home/korvane2.err" | grep -q "$remedy" ||
    { echo "the message does not say what to do ($remedy)"; exit 1; }
echo "korvane2 ended as on a quit with its settings folder $fault ($way, status $status)"
