#!/bin/sh
# korvane2 on a real X server (Xvfb) against the simulated network. A start that cannot reach
# the CAPI shows its splash with the waiting animation behind the error. xdotool types a number
# into the window and presses Enter, the simulator must see the call; a screenshot is taken
# at each step (idle, dialling, connected, held, idle again, the standard layout and the
# number box's list of recent calls, messages waiting, the connection list with a connected
# and a ringing call, a timed message, the close question in German with German standard
# buttons); F1 opens the help's contents in the browser (a
# stand-in xdg-open). A second
# korvane2 hands its command line to the first and ends. Skips where xvfb-run or xdotool is
# missing.
# Usage: korvane2_xvfb.sh KORVANE2 ISDNSIM SCREEN_GRAB FOLDER
set -eu
korvane2=$1
isdnsim=$2
grab=$3
folder=$4
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
    echo "SKIPPED: xvfb-run or xdotool is missing (Debian packages xvfb, xdotool)"
    exit 0
fi
rm -rf "$folder"
mkdir -p "$folder"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/desktop_home.sh"
simpid=
desktop_home
trap 'kill $simpid 2>/dev/null || true; rm -rf "$home"' EXIT
cat >"$home/sim.conf" <<CONF
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold ect 3pty mwi

[party 100]
name = Echo
script = alert; wait 2500; answer; echo

[caller anna]
from = 030123
to = 5551
cip = 16
script = wait 100000
CONF
start_simulator "$isdnsim" "$home/sim.conf" --log "$folder/isdnsim.log" --control "$home/sim.ctl"
# Two B channels: both line panels have a line, and the connection list two rows.
key='Software\Dravenholt Software\Korvane 2\Settings'
"$(dirname "$korvane2")/kvreg" set "$key" CapiMaxCon dword 2
sim() { "$isdnsim" --control "$home/sim.ctl" --send "$1"; }
# A stand-in browser: xdg-open notes the arguments it is started with.
mkdir "$home/bin"
printf '#!/bin/sh\n{ printf "%%s" "$#"; printf " [%%s]" "$@"; echo; } >>"%s"\n' \
    "$folder/xdg-open.args" >"$home/bin/xdg-open"
chmod +x "$home/bin/xdg-open"
export PATH="$home/bin:$PATH"

QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24" sh -c '
    set -eu
    korvane2=$1; grab=$2; folder=$3; isdnsim=$4; ctl=$5; key=$6
    . "$7/desktop_home.sh"
    sim() { "$isdnsim" --control "$ctl" --send "$1"; }
    shot() { sleep 0.7; "$grab" "$folder/$1.png"; echo "screenshot $1"; }
    # A start that cannot reach its CAPI goes on without it: one message says what is wrong,
    # and the telephone keeps running (its windows, lists and options work).
    lost=$(mktemp -d)
    mkdir -m 700 "$lost/run"
    echo "REMOTE rcapi 127.0.0.1 1" >"$lost/.capi20rc"
    HOME="$lost" XDG_DATA_HOME="$lost/data" XDG_CONFIG_HOME="$lost/config" \
        XDG_RUNTIME_DIR="$lost/run" "$korvane2" >"$folder/korvane2-no-capi.log" 2>&1 &
    lostpid=$!
    box=$(timeout 120 xdotool search --sync --onlyvisible --name "^CAPI$" | head -1)
    [ -n "$box" ] || { echo "no error message for a start without CAPI"; exit 1; }
    sleep 5.5
    shot splash-waiting
    # SIGTERM while the message is up: the message is dismissed and the telephone stops as on
    # a quit, with success.
    kill -TERM $lostpid
    wait_for_exit $lostpid 100 "a start without CAPI did not end on SIGTERM"
    wait $lostpid || { echo "a telephone started without CAPI did not stop cleanly on SIGTERM"; exit 1; }
    rm -rf "$lost"
    "$korvane2" -Q >"$folder/korvane2.log" 2>&1 &
    pid=$!
    window=$(xdotool search --sync --onlyvisible --name "Korvane" | head -1)
    xdotool windowmove "$window" 40 40
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    # Moved to 12 pixels from the left edge the window snaps onto it once it rests; at 40
    # pixels it stays.
    xdotool windowmove "$window" 12 40
    sleep 0.8
    eval $(xdotool getwindowgeometry --shell "$window")
    [ "$X" -eq 0 ] || { echo "the window did not snap to the left edge: x=$X"; exit 1; }
    xdotool windowmove "$window" 40 40
    sleep 0.8
    eval $(xdotool getwindowgeometry --shell "$window")
    [ "$X" -eq 40 ] || { echo "the window snapped from 40 pixels: x=$X"; exit 1; }
    xdotool key --window "$window" alt+2   # the extended layout shows hold and retrieve
    shot idle
    xdotool key --window "$window" F1      # the contents of the help, in the browser
    # A second start hands its command line over and ends.
    "$korvane2" -W >"$folder/second.log" 2>&1 || { echo "the second start failed"; cat "$folder/second.log"; exit 1; }
    grep -q "another Korvane telephone runs" "$folder/second.log" || { echo "the second start did not hand over"; cat "$folder/second.log"; exit 1; }
    xdotool type --window "$window" --delay 60 100
    xdotool key --window "$window" Return
    sim "wait 1 state=alerting 5000"
    shot dialling
    sim "wait 1 state=active 8000"
    shot connected
    eval $(xdotool getwindowgeometry --shell "$window")
    bar=$((HEIGHT - 357))  # the menu bar above the 357-pixel client area
    xdotool mousemove --window "$window" 260 $((bar + 160 + 2 * 24 + 11)) click 1  # BtnHold
    shot held
    xdotool mousemove --window "$window" 260 $((bar + 160 + 3 * 24 + 11)) click 1  # BtnRetrieve
    sleep 0.5
    xdotool key --window "$window" Escape
    sim "wait 1 state=cleared 5000"
    shot idle-again
    # The number box lists the numbers dialled, newest first: a second number (the network
    # knows no such party and clears the call) goes above 100. Its list is opened in the
    # standard layout, whose menu bar shows all five menus.
    xdotool key --window "$window" BackSpace BackSpace BackSpace
    xdotool type --window "$window" --delay 60 0301234
    xdotool key --window "$window" Return
    sim "wait 2 state=cleared 5000"
    xdotool key --window "$window" alt+1
    sleep 0.5
    shot standard-layout
    xdotool mousemove --window "$window" 162 $((bar + 141)) click 1  # the arrow of the number box
    shot number-box-list
    xdotool key Escape
    sleep 0.3
    xdotool key --window "$window" alt+2
    # The voice mailbox announces two messages: the count and the blinking LED show them.
    sim "mwi 1 count=2 status=0 user=5551 controlling=5550100 to=5551"
    shot messages-waiting
    # The connection list (the twelfth item of the View menu, after the display modes and
    # the six pages of the lists window): a connected call on line 1 and a call ringing on
    # line 2.
    xdotool key --window "$window" alt+a
    sleep 0.5
    xdotool key --window "$window" Down Down Down Down Down Down Down Down Down Down Down Return
    xdotool key --window "$window" BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace \
        BackSpace  # the last number goes
    xdotool type --window "$window" --delay 60 100
    xdotool key --window "$window" Return
    sim "wait 3 state=active 8000"
    sim "call anna"
    sleep 1
    shot list-connected-ringing
    # The caller gives up. Back in the single connection, enquiry (R) holds the call and
    # asks for a number.
    sim "hangup 4"
    xdotool key --window "$window" alt+a
    sleep 0.5
    xdotool key --window "$window" Down Down Down Down Down Down Down Down Down Down Return
    sleep 0.5
    xdotool mousemove --window "$window" 24 $((bar + 316)) click 1  # BtnKeyR
    shot timed-message
    sim status >"$folder/status.txt"
    # Quitting while a call is held asks first (the last item of the phone menu): the
    # question and the standard buttons of Qt are German.
    xdotool key --window "$window" alt+t
    sleep 0.5
    xdotool key --window "$window" Up Return
    shot close-question
    # The session ends (SIGTERM) while a call is held and the question is open: the question
    # goes without an answer, the telephone ends and keeps its place.
    kill -TERM $pid
    wait_for_exit $pid 100 "korvane2 did not end on SIGTERM"
    wait $pid || { echo "korvane2 ended on SIGTERM with status $?"; exit 1; }
    # Zoomed by 150 %: every control, the logo and the list grow with the window.
    "$(dirname "$korvane2")/kvreg" set "$key\\Windows" MainWndZoom dword 1
    "$(dirname "$korvane2")/kvreg" set "$key\\Windows" MainWndZoomFactor dword 150
    "$korvane2" -Q >"$folder/korvane2-zoomed.log" 2>&1 &
    pid=$!
    window=$(xdotool search --sync --onlyvisible --name "Korvane" | head -1)
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    shot zoomed
    xdotool type --window "$window" --delay 60 100
    xdotool key --window "$window" Return
    sim "wait 5 state=active 8000"  # the fifth call the network sees
    shot zoomed-connected
    kill -TERM $pid
    wait $pid || { echo "the zoomed korvane2 ended on SIGTERM with status $?"; exit 1; }
' sh "$korvane2" "$grab" "$folder" "$isdnsim" "$home/sim.ctl" "$key" "$here"
grep -q "to=100\|100" "$folder/isdnsim.log" || { echo "the simulator saw no call to 100"; exit 1; }
grep -qx "1 \[.*/help/de/index.html\]" "$folder/xdg-open.args" ||
    { echo "F1 did not open the help's contents:"; cat "$folder/xdg-open.args"; exit 1; }
# The window's place was saved at the end that SIGTERM brought (it stood at 40, 40).
"$(dirname "$korvane2")/kvreg" get "$key\Windows" MainWndLeft | grep -qw "40" ||
    { echo "the window's place was not saved at the end"; exit 1; }
for step in splash-waiting idle dialling connected held idle-again standard-layout \
    number-box-list messages-waiting list-connected-ringing timed-message close-question zoomed \
    zoomed-connected; do
    file "$folder/$step.png" | grep -q "PNG image data" || { echo "missing $step.png"; exit 1; }
done
echo "screenshots in $folder"
