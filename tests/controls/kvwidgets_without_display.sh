#!/bin/sh
# kvwidgets where there is no display: --help prints the help and succeeds, and a start
# without a display ends with a message that says what to do instead of Qt's abort.
# Usage: kvwidgets_without_display.sh KVWIDGETS
set -u
kvwidgets=$1
out=$(mktemp -d "${TMPDIR:-/tmp}/kvwidgets-nodisplay.$$.XXXXXX")
trap 'rm -rf "$out"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan_desktop.supp"
fail=0

for help in --help -h; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kvwidgets" $help \
        >"$out/help" 2>"$out/help.err"
    status=$?
    if [ $status -ne 0 ] || ! grep -q "^Usage: kvwidgets" "$out/help" ||
        ! grep -q -- "--screenshots <folder>" "$out/help"; then
        echo "kvwidgets $help without a display: status $status, output:"
        cat "$out/help" "$out/help.err"
        fail=1
    fi
done

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kvwidgets" >"$out/run" 2>"$out/run.err"
status=$?
if [ $status -ne 1 ] || ! grep -q "no display" "$out/run.err" ||
    ! grep -q "QT_QPA_PLATFORM=offscreen" "$out/run.err"; then
    echo "kvwidgets without a display: status $status (want 1 and a message), output:"
    cat "$out/run" "$out/run.err"
    fail=1
fi
exit $fail
