#!/bin/sh
# Runs a test program in a home of its own: HOME and the XDG folders (configuration, data,
# cache, state, runtime) point into a fresh temporary folder, so that no test reads or writes
# the user's real ones (~/.config/QtProject.conf of a file dialog, ~/.capi20rc, the
# telephone's settings) and tests running side by side share nothing there. CTest starts
# every test through it. The program replaces this shell, so that CTest's time limit ends
# the program itself; a watcher removes the folder once the program has ended.
# Every test draws its texts with the same fonts on every machine: fontconfig is given the
# configuration beside this script (fonts.conf), which holds only the fonts scripts/install-deps
# installs, instead of whatever fonts the machine has.
# Usage: private_home.sh PROGRAM [ARGUMENT...]
home=$(mktemp -d "${TMPDIR:-/tmp}/korvane-test-home.XXXXXX") || exit 1
mkdir -m 700 "$home/config" "$home/data" "$home/cache" "$home/state" "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
       XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run"
FONTCONFIG_FILE="$(cd "$(dirname "$0")" && pwd)/fonts.conf"
export FONTCONFIG_FILE
program=$$
# Started from a shell that ends at once, the watcher is no child of the program (which may
# reap every child it has).
(
    (
        while kill -0 "$program" 2>/dev/null; do
            sleep 1
        done
        rm -rf "$home"
    ) </dev/null >/dev/null 2>&1 &
)
exec "$@"
