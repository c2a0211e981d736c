#!/bin/sh
# Runs tests of a test program on a real X server (Xvfb, Qt's xcb platform, a screen of
# 1920x1080) instead of the offscreen one. Skips where xvfb-run is missing.
# Usage: on_xvfb.sh TEST_PROGRAM GTEST_FILTER
set -eu
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIPPED: xvfb-run is missing (Debian package xvfb)"
    exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
# What the desktop libraries keep for the life of the process is no leak of ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../../controls/lsan_desktop.supp"
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1920x1080x24" "$1" --gtest_filter="$2"
