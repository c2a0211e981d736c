# Sourced by the real-window tests of korvane2 (after setting `here` to their folder): a
# private home for the telephone and the simulated network it reaches.

# desktop_home: makes $home and points HOME, the XDG folders and the sound into it.
desktop_home() {
    home=$(mktemp -d)
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../controls/lsan_desktop.supp"
    export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
    export XDG_RUNTIME_DIR="$home/run" KORVANE_SOUND=virtual
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# wait_for FILE PATTERN WHAT [TENTHS]: waits until FILE holds PATTERN (ten seconds unless
# told otherwise); ends the test with WHAT and the file when it does not.
wait_for() {
    tries=0
    until grep -q "$2" "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -lt "${4:-100}" ] || { echo "$3 did not start"; cat "$1"; exit 1; }
        sleep 0.1
    done
}

# wait_for_exit PID TENTHS WHAT: waits until process PID has ended; ends the test with WHAT
# (and kills the process) when it still runs after TENTHS tenths of a second.
wait_for_exit() {
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -lt "$2" ] || { echo "$3"; kill -KILL "$1"; exit 1; }
        sleep 0.1
    done
}

# start_simulator ISDNSIM CONF [ARG...]: starts the simulator on a free port (its id in
# $simpid) and tells the CAPI library in $HOME to reach it.
start_simulator() {
    simulator=$1
    conf=$2
    shift 2
    "$simulator" --port 0 --config "$conf" --fast "$@" >"$home/sim.out" 2>&1 &
    simpid=$!
    wait_for "$home/sim.out" "isdnsim listening" "the simulator"
    port=$(sed -n 's/.*isdnsim listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$home/sim.out")
    echo "REMOTE rcapi 127.0.0.1 $port" >"$HOME/.capi20rc"
}
