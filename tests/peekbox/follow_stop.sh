#!/usr/bin/env bash
# peekbox -f ends with status 0 when it is asked to stop, each signal in
# turn: SIGINT (Ctrl+C; under Wine it reaches the program as a console
# Ctrl+C event) and, where the platform has it, SIGTERM.
#
#   follow_stop.sh [--run EMULATOR] PEEKBOX SIGNAL...
set -u
# Job control: without it a script's background command ignores SIGINT,
# and peekbox, as any program, keeps a signal ignored that it was started
# with.
set -m

run=()
if [ "${1:-}" = "--run" ]; then
    run=("$2")
    shift 2
fi
if [ $# -lt 2 ]; then
    echo "usage: follow_stop.sh [--run EMULATOR] PEEKBOX SIGNAL..." >&2
    exit 2
fi
peekbox=$1
shift

work=$(mktemp -d)
follower=
cleanup() {
    [ -n "$follower" ] && kill -KILL "$follower" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

for signal in "$@"; do
    out=$work/out-$signal
    : >"$out"
    "${run[@]}" "$peekbox" -f "vesko-test-follow-stop-$$" >"$out" 2>"$work/err" &
    follower=$!
    # Wine is slow to start a program: up to 60 s for the first line.
    for _ in $(seq 600); do
        [ -s "$out" ] && break
        sleep 0.1
    done
    if ! grep -q "personne ne tient la boite aux lettres vesko-test-follow-stop-$$" "$out"; then
        echo "follow_stop: no first line before SIG$signal:" >&2
        cat "$out" "$work/err" >&2
        exit 1
    fi
    kill -"$signal" "$follower"
    ended=0
    for _ in $(seq 200); do
        if ! kill -0 "$follower" 2>/dev/null; then
            ended=1
            break
        fi
        sleep 0.1
    done
    if [ "$ended" != 1 ]; then
        echo "follow_stop: peekbox -f still runs 20 s after SIG$signal" >&2
        exit 1
    fi
    wait "$follower"
    status=$?
    follower=
    if [ "$status" != 0 ]; then
        echo "follow_stop: peekbox -f ended with status $status after SIG$signal" >&2
        cat "$work/err" >&2
        exit 1
    fi
    if [ -s "$work/err" ]; then
        echo "follow_stop: peekbox -f wrote on standard error after SIG$signal:" >&2
        cat "$work/err" >&2
        exit 1
    fi
done
echo "follow_stop: status 0 after SIG$*"
