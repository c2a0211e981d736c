#!/bin/sh
# Runs kvwidgets --screenshots on a real X server (Xvfb) where xvfb-run exists, else on
# Qt's offscreen platform, and checks that every page became a PNG file.
# Usage: kvwidgets_screenshots.sh KVWIDGETS FOLDER
set -eu
kvwidgets=$1
folder=$2
rm -rf "$folder"
# The desktop libraries keep some allocations for the life of the process.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan_desktop.supp"
if command -v xvfb-run >/dev/null 2>&1; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$kvwidgets" --screenshots "$folder"
else
    echo "xvfb-run is missing (Debian package xvfb): rendering offscreen instead"
    QT_QPA_PLATFORM=offscreen "$kvwidgets" --screenshots "$folder"
fi
for page in buttons leds pages tray schemes themes; do
    file "$folder/$page.png" | grep -q "PNG image data" || {
        echo "missing or not a PNG: $folder/$page.png"
        exit 1
    }
done
echo "screenshots in $folder"
