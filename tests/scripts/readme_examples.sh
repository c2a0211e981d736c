#!/usr/bin/env bash
# Runs the example blocks of README.md, and of the files under docs/ that it links, as a user
# pastes them into terminals, one block after the other (README.md first, then each linked
# file in the order of its first link), against the programs of one build: each block is
# taken from the file as it stands, so a block edited wrongly fails here. The blocks run in a tree of their own (links
# to the repository's scripts/ and data/, bin/ leading to the programs, a fresh build/demo/),
# with the simulator on a port that was free and, through tests/support/private_home.sh, in a
# home of their own. Every command of a block must succeed, also those sent to the
# background and waited for; a block that starts a program for later blocks (a second
# terminal) must end by itself with success once they have run.
#
# Usage: tests/scripts/readme_examples.sh BIN_DIR
#   BIN_DIR  the programs: build/bin after scripts/test (ctest runs it so), build-run/bin after
#            scripts/run (scripts/run --check-readme runs it so)
# KORVANE_SIM_NO_BUILD=1 (ctest sets it) lets the simulator's script use the programs as they
# are instead of bringing their build up to date first.
# KORVANE_README_TIME_LIMIT (seconds, 500 unless set) bounds the whole run: a run that takes
# longer fails by itself, before CTest's own limit (600 s) would kill it without its cleanup
# and leave the simulator (a session of its own) running.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
programs=$(cd "${1:?usage: readme_examples.sh BIN_DIR}" && pwd)
# README.md and the files of docs/ it links, each once, in the order of their first link.
readmes=("$top/README.md")
while IFS= read -r linked; do
    [ -f "$top/$linked" ] && readmes+=("$top/$linked")
done < <(grep -o '](docs/[^)#]*\.md' "$top/README.md" | sed 's/^](//' | awk '!seen[$0]++')

# How each block runs, in the order of the files: the start of the block's first
# line, a tab, what the test does with it:
#   skip: WHY        not run here
#   run              in a terminal of its own until its last command has ended
#   start: TEXT      in a terminal of its own in the background; the next block begins once
#                    its output shows TEXT (as whole words); it has to end by itself, with
#                    success, once the blocks after it ran
#   ctrl-c: TEXT     the same, but once the blocks after it ran, Ctrl-C ends it (a program
#                    that runs until the user ends it); it has to end with success
# A block that the plan does not expect fails the test: say how a new block runs.
plan=(
    $'scripts/run     #\tskip: the two commands themselves; this test runs after one of them'
    $'scripts/sim-demo start                 #\trun'
    $'bin/kvcall steps \'dial 100;\trun'
    $'bin/kvcall steps \'attempt 102;\tstart: waiting for a recall'
    $'scripts/sim-demo free 102\trun'
    $'bin/kvcall steps \'forward unconditional\trun'
    $'bin/kvcall machine\trun'
    $'scripts/sim-demo stop\trun'
    $'scripts/sim-demo start               #\tstart: kvdaemon: started (0)'
    $'scripts/sim-demo call door           #\trun'
    $'bin/kvdaemon -N100 -Pansage.wav\trun'
    $'bin/kvdaemon \'-CFA:5552;100\'\trun'
    $'bin/kvdaemon -X\trun'
    $'bin/kvreg set\trun'
    $'bin/kvlinkd\tctrl-c: ready'
    $'bin/tapihost call\trun'
)

limit=${KORVANE_README_TIME_LIMIT:-500}
if ! [[ $limit =~ ^[0-9]+$ ]]; then
    echo "readme: KORVANE_README_TIME_LIMIT wants whole seconds, not \"$limit\"" >&2
    exit 2
fi
# The seconds left of the run's time, at most $1 and at least 1.
left() {
    local rest=$((limit - SECONDS))
    [ "$rest" -le "$1" ] || rest=$1
    echo $((rest > 0 ? rest : 1))
}
overTime() {
    [ "$SECONDS" -ge "$limit" ]
}

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-readme.XXXXXX")
cleanup() {
    local group
    # Only what this test started: the terminals in the background (each a session of its
    # own, its id in block-N.group) and the simulator of this tree.
    for group in "$work"/block-*.group; do
        [ -f "$group" ] && kill -TERM -- "-$(cat "$group")" 2>/dev/null || true
    done
    (cd "$work" && scripts/sim-demo stop >/dev/null 2>&1) || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "readme: $*" >&2
    exit 1
}

# The blocks: a line indented by four blanks after a blank line begins one; it goes on over
# indented lines and blank lines between them. block-N.sh holds a block's lines unindented,
# block-N.line the file and line it begins at.
awk -v dir="$work" -v top="$top/" '
    FNR == 1 { inside = 0; previousBlank = 0 }
    /^    / {
        if (!inside && previousBlank) {
            n++; inside = 1
            file = sprintf("%s/block-%02d.sh", dir, n)
            name = substr(FILENAME, length(top) + 1)
            printf "%s line %d\n", name, FNR > sprintf("%s/block-%02d.line", dir, n)
            close(sprintf("%s/block-%02d.line", dir, n))
        }
        if (inside) { print substr($0, 5) > file }
        previousBlank = 0; next
    }
    /^$/ { previousBlank = 1; next }
    { inside = 0; previousBlank = 0 }
' "${readmes[@]}"
blocks=$(find "$work" -name 'block-*.sh' | wc -l)
[ "$blocks" -eq "${#plan[@]}" ] ||
    fail "README.md and the docs it links have $blocks example blocks, the plan of $0 expects ${#plan[@]}: say how each runs"

# The tree the blocks run in.
ln -s "$top/scripts" "$work/scripts"
ln -s "$top/data" "$work/data"
ln -s "$programs" "$work/bin"
mkdir -p "$work/build/demo"
export KORVANE_SIM_PORT
KORVANE_SIM_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# What a terminal adds to a block: stop at the first command that fails, and a "wait" that
# fails when a command it waits for failed (the shell's own forgets their status).
prelude='set -e
wait() {
    if [ $# -gt 0 ]; then builtin wait "$@"; return; fi
    local job status=0
    for job in $(jobs -p); do builtin wait "$job" || status=$?; done
    return $status
}
'

# Prints a block's output when it failed.
show() {
    echo "---- output of block $1 ($(cat "$work/block-$1.line")):"
    cat "$work/block-$1.log"
    echo "----"
}

# Block N in a terminal of its own: in the tree, its output in block-N.log, ended with all it
# started in the background after 300 s or at the end of the run's time (timeout makes a
# process group of it).
terminal() {
    local number=$1
    (cd "$work" && exec timeout "$(left 300)" bash -c "$prelude$(cat "$work/block-$number.sh")") \
        </dev/null >"$work/block-$number.log" 2>&1
}

# Block N in a terminal of its own in the background: a session of its own, whose id goes to
# block-N.group, so that Ctrl-C (SIGINT to the whole group) and the cleanup reach everything
# it started. Its exit status is that of the subshell that the caller waits for.
backgroundTerminal() {
    local number=$1
    (cd "$work" && exec setsid -w bash -c 'echo $$ >"$1.tmp" && mv "$1.tmp" "$1" && exec bash -c "$2"' \
        _ "$work/block-$number.group" "$prelude$(cat "$work/block-$number.sh")") \
        </dev/null >"$work/block-$number.log" 2>&1 &
}

starts=()
for index in "${!plan[@]}"; do
    number=$(printf '%02d' $((index + 1)))
    expected=${plan[$index]%%$'\t'*}
    action=${plan[$index]#*$'\t'}
    first=$(head -n 1 "$work/block-$number.sh")
    line=$(cat "$work/block-$number.line")
    [[ $first == "$expected"* ]] ||
        fail "block $number ($line) begins \"$first\"; the plan expects \"$expected\""
    case $action in
        skip:*)
            echo "readme: block $number ($line) not run: ${action#skip: }"
            ;;
        run)
            begun=$SECONDS
            if ! terminal "$number"; then
                show "$number"
                overTime && fail "the blocks did not run within $limit s: block $number ($line) was ended: $first"
                fail "block $number ($line) failed: $first"
            fi
            echo "readme: block $number ($line) ran in $((SECONDS - begun)) s: $first"
            ;;
        start:* | ctrl-c:*)
            text=${action#*: }
            backgroundTerminal "$number"
            starts+=("$number:$!:${action%%:*}")
            deadline=$((SECONDS + $(left 120)))
            # TEXT as words of their own: "ready" is no part of "already" in an error.
            until grep -qwF -- "$text" "$work/block-$number.log" 2>/dev/null; do
                if ! kill -0 "$!" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
                    show "$number"
                    overTime && fail "the blocks did not run within $limit s: block $number ($line) did not show \"$text\""
                    fail "block $number ($line) did not show \"$text\": $first"
                fi
                sleep 0.1
            done
            echo "readme: block $number ($line) runs in the background: $first"
            ;;
        *)
            fail "the plan's step \"$action\" is unknown"
            ;;
    esac
done

# The terminals in the background end once the blocks after them ran: by themselves, or on
# Ctrl-C.
for start in "${starts[@]}"; do
    IFS=: read -r number pid how <<<"$start"
    if [ "$how" = ctrl-c ]; then
        kill -INT -- "-$(cat "$work/block-$number.group")" 2>/dev/null || true
    fi
    deadline=$((SECONDS + $(left 120)))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        show "$number"
        fail "block $number ($(cat "$work/block-$number.line")) did not end after the blocks that follow it"
    fi
    if ! wait "$pid"; then
        show "$number"
        fail "block $number ($(cat "$work/block-$number.line")) failed: $(head -n 1 "$work/block-$number.sh")"
    fi
    echo "readme: block $number ($(cat "$work/block-$number.line")) ended"
done
echo "readme: every example block of README.md and the docs it links works as pasted against $programs"
