#!/bin/sh
# The Linux CAPI library's lock left taken by a killed CAPI program: every program that loads
# the library ends within seconds with a message that names the lock's file and says how to
# recover (kvcall, kvdaemon, korvane2 on Xvfb with its message boxes, and a test program that
# links the library, as ctest's listing of its tests runs it), while the simulator, which
# serves the library and never loads it, starts and serves. The stuck lock is made only in a
# private /dev/shm: a mount namespace of this test's own with a tmpfs over /dev/shm, so that
# the machine's lock, which other programs and tests share, is never touched. Skips where no
# mount namespace can be made.
# Usage: stuck_library_lock.sh BIN_DIR SCREEN_GRAB SCREENSHOT_FOLDER
set -eu
bin=$1
grab=$2
shots=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ "${KORVANE_PRIVATE_SHM:-}" != 1 ]; then
    # Root makes the namespace itself; a user maps itself to root in a user namespace of its
    # own, where mounting a tmpfs is allowed too.
    for how in "-m" "-r -m"; do
        # shellcheck disable=SC2086
        if unshare $how --propagation private true 2>/dev/null; then
            KORVANE_PRIVATE_SHM=1 exec unshare $how --propagation private "$0" "$@"
        fi
    done
    echo "SKIPPED: no private mount namespace can be made here (unshare -m and unshare -r -m"
    echo "are not permitted), so a stuck CAPI lock cannot be made without touching the machine's"
    exit 0
fi

mount -t tmpfs -o mode=1777 korvane-test-shm /dev/shm
lock=/dev/shm/sem.CAPI20_shared_sem.v01000010
# A CAPI program killed while it holds the lock, as the library takes it: sem_open, sem_wait.
python3 - <<'PY'
import ctypes, os, signal
libc = ctypes.CDLL(None, use_errno=True)
libc.sem_open.restype = ctypes.c_void_p
libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
libc.sem_wait.argtypes = [ctypes.c_void_p]
pid = os.fork()
if pid == 0:
    semaphore = libc.sem_open(b"/CAPI20_shared_sem.v01000010", os.O_CREAT, 0o666, 1)
    libc.sem_wait(semaphore)
    os.kill(os.getpid(), signal.SIGKILL)
_, status = os.waitpid(pid, 0)
assert os.WIFSIGNALED(status), "the lock's holder was not killed"
PY
[ -f "$lock" ] || { echo "no lock was made in the private /dev/shm"; exit 1; }
# A program that has the library loaded runs on (it maps the lock): so nobody can tell that the
# lock has no holder any more, and no program may give it back.
python3 -c '
import ctypes, os, sys, time
libc = ctypes.CDLL(None)
libc.sem_open.restype = ctypes.c_void_p
libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int]
assert libc.sem_open(b"/CAPI20_shared_sem.v01000010", 0)
sys.stdout.write("mapped\n"); sys.stdout.flush()
time.sleep(3600)
' >"${TMPDIR:-/tmp}/stuck-lock-user.$$" &
user=$!
until grep -q mapped "${TMPDIR:-/tmp}/stuck-lock-user.$$" 2>/dev/null; do
    kill -0 $user 2>/dev/null || { echo "the lock's user did not start"; exit 1; }
    sleep 0.1
done
rm -f "${TMPDIR:-/tmp}/stuck-lock-user.$$"

home=$(mktemp -d)
trap 'kill $user 2>/dev/null; rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_RUNTIME_DIR="$home/run" KORVANE_SOUND=virtual
mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "REMOTE rcapi 127.0.0.1 1" >"$home/.capi20rc"
failed=0

# The way out in each language; a message in one must not carry the other's.
recover_de="Abhilfe: Beenden Sie alle CAPI-Programme"
recover_en="To recover, end every CAPI program"

# expect_lock_message NAME de|en COMMAND...: the command ends (a guard ends it as hung after
# two minutes) with status 1, the lock's file and the way out in that language in what it
# wrote.
expect_lock_message() {
    name=$1
    language=$2
    shift 2
    if [ "$language" = de ]; then want=$recover_de; other=$recover_en; else want=$recover_en; other=$recover_de; fi
    status=0
    timeout 120 "$@" >"$home/$name.out" 2>&1 </dev/null || status=$?
    if [ "$status" -eq 124 ]; then
        echo "FAILED: $name hangs on the stuck lock"
        failed=1
    elif [ "$status" -ne 1 ] || ! grep -q "$lock" "$home/$name.out" ||
        ! grep -q "rm $lock" "$home/$name.out" || ! grep -q "$want" "$home/$name.out" ||
        grep -q "$other" "$home/$name.out"; then
        echo "FAILED: $name ended with status $status, without naming the lock and the way out ($language):"
        cat "$home/$name.out"
        failed=1
    else
        echo "$name ends with the lock's message ($language)"
    fi
}

# The language of the telephone and the daemon is the settings' "Language" (German unless
# it says English).
set_language() {
    "$bin/kvreg" set 'Software\Dravenholt Software\Korvane 2\Settings\Windows' Language sz "$1"
}

if timeout 120 "$bin/isdnsim" --help >"$home/help.out" 2>&1 && grep -q "^Usage: isdnsim" "$home/help.out"; then
    echo "isdnsim --help prints its help"
else
    echo "FAILED: isdnsim --help did not print its help:"
    cat "$home/help.out"
    failed=1
fi
# The simulator serves the library and never loads it: it starts on the stuck lock, and maps
# neither the lock nor the library's shared memory, so that a lock left by a killed client can
# be proved stale while a simulator runs.
"$bin/isdnsim" --port 0 --log - >"$home/isdnsim.out" 2>&1 </dev/null &
sim=$!
tries=0
until grep -q "isdnsim listening on" "$home/isdnsim.out" 2>/dev/null; do
    tries=$((tries + 1))
    if ! kill -0 $sim 2>/dev/null || [ $tries -ge 1200 ]; then
        break
    fi
    sleep 0.1
done
if ! grep -q "isdnsim listening on" "$home/isdnsim.out"; then
    echo "FAILED: isdnsim does not serve on the stuck lock:"
    cat "$home/isdnsim.out"
    failed=1
elif grep -q "libcapi20\|CAPI20_shared" "/proc/$sim/maps"; then
    echo "FAILED: isdnsim maps the CAPI library or its lock:"
    grep "libcapi20\|CAPI20_shared" "/proc/$sim/maps"
    failed=1
else
    echo "isdnsim serves on the stuck lock without the CAPI library"
fi
kill $sim 2>/dev/null
wait $sim 2>/dev/null || true
expect_lock_message kvcall-de de "$bin/kvcall" --lang de dial 100
expect_lock_message kvcall-en en "$bin/kvcall" --lang en dial 100
expect_lock_message kvdaemon-de de "$bin/kvdaemon"
set_language English
expect_lock_message kvdaemon-en en "$bin/kvdaemon"
set_language Default
expect_lock_message capi_test-listing en "$bin/capi_test" --gtest_list_tests

# korvane2 shows the message in one error box ("CAPI") in the window's language, ends once
# it is answered, and repeats the reason on the terminal.
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    rm -rf "$shots"
    mkdir -p "$shots"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../controls/lsan_desktop.supp"
    for language in de en; do
        if [ "$language" = de ]; then set_language Default; want=$recover_de; other=$recover_en
        else set_language English; want=$recover_en; other=$recover_de; fi
        status=0
        QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24" sh -c '
            korvane2=$1; grab=$2; shots=$3; out=$4; language=$5
            "$korvane2" >"$out" 2>&1 &
            pid=$!
            for box in CAPI; do
                window=$(timeout 120 xdotool search --sync --onlyvisible --name "^$box\$" | head -1)
                [ -n "$window" ] || { echo "FAILED: korvane2 showed no \"$box\" message box"; kill -KILL $pid; exit 3; }
                sleep 0.5
                "$grab" "$shots/korvane2-stuck-lock-$language-$box.png"
                # A click on OK, in the box'"'"'s bottom right corner.
                eval $(xdotool getwindowgeometry --shell "$window")
                xdotool mousemove --window "$window" $((WIDTH - 50)) $((HEIGHT - 23)) click 1
                tries=0
                while xdotool search --onlyvisible --name "^$box\$" >/dev/null 2>&1; do
                    tries=$((tries + 1))
                    [ $tries -lt 600 ] || { echo "FAILED: OK did not close the \"$box\" box"; kill -KILL $pid; exit 3; }
                    sleep 0.1
                done
            done
            tries=0
            while kill -0 $pid 2>/dev/null; do
                tries=$((tries + 1))
                [ $tries -lt 1200 ] || { echo "FAILED: korvane2 did not end"; kill -KILL $pid; exit 3; }
                sleep 0.1
            done
            wait $pid
        ' korvane2-on-xvfb "$bin/korvane2" "$grab" "$shots" "$home/korvane2.out" "$language" || status=$?
        if [ "$status" -eq 1 ] && grep -q "rm $lock" "$home/korvane2.out" &&
            grep -q "$want" "$home/korvane2.out" && ! grep -q "$other" "$home/korvane2.out"; then
            echo "korvane2 shows the lock's message ($language), ends, and says why on the terminal"
        else
            echo "FAILED: korvane2 ($language) ended with status $status:"
            cat "$home/korvane2.out"
            failed=1
        fi
    done
else
    echo "korvane2 is not tried: xvfb-run or xdotool is missing (Debian packages xvfb, xdotool)"
fi
exit $failed
