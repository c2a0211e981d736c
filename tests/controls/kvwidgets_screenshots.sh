#!/bin/sh
# Runs kvwidgets on a real X server (Xvfb) where xvfb-run exists: xdotool moves the pointer
# onto the button that shows the hover state, and kvwidgets writes its screenshots once the
# pointer has entered it. Without Xvfb (or xdotool) the pictures are rendered on Qt's
# offscreen platform. Every page must become a PNG file.
# Usage: kvwidgets_screenshots.sh KVWIDGETS FOLDER
set -eu
kvwidgets=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder"
# The desktop libraries keep some allocations for the life of the process.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan_desktop.supp"

if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    log="$folder/kvwidgets.log"
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
        "$1" --screenshots "$2" --wait-for-pointer >"$3" &
        pid=$!
        # Wait (bounded) until the window is on the screen and names the probe button.
        tries=0
        until grep -q "^probe" "$3" 2>/dev/null; do
            tries=$((tries + 1))
            if [ $tries -gt 600 ] || ! kill -0 $pid 2>/dev/null; then
                echo "kvwidgets did not show its window"; kill $pid 2>/dev/null; exit 1
            fi
            sleep 0.1
        done
        set -- "$1" "$2" "$3" $(grep "^probe" "$3")
        xdotool mousemove "$5" "$6"
        wait $pid' sh "$kvwidgets" "$folder" "$log"
    grep -q "hovered by the pointer" "$log" || {
        echo "the pointer did not reach the probe button:"; cat "$log"; exit 1
    }
else
    echo "xvfb-run or xdotool is missing (Debian packages xvfb, xdotool): rendering offscreen"
    QT_QPA_PLATFORM=offscreen "$kvwidgets" --screenshots "$folder"
fi
for page in buttons leds pages tray schemes themes phonebook; do
    file "$folder/$page.png" | grep -q "PNG image data" || {
        echo "missing or not a PNG: $folder/$page.png"
        exit 1
    }
done
echo "screenshots in $folder"
