#!/usr/bin/env bash
# Two measurements of peekbox -f, by hand (not tests; they take minutes):
#
#   bench/follow_costs.sh lone-sendreq BIN_DIR [RUNS] [RUNNER...]
#       Runs RUNS (200) lone sendreq while peekbox -f follows the mailbox
#       "vesko", with no answering application: every run must end with
#       status 1 (the request is lost). Prints how many ended with 0.
#   bench/follow_costs.sh cpu BIN_DIR [SECONDS] [RUNNER...]
#       Follows "vesko", held by nobody, for SECONDS (60) and prints the
#       processor time peekbox -f used, user and system, from its /proc
#       entry; under Wine also the wineserver's over the same time.
#
# BIN_DIR holds sendreq and peekbox (or sendreq.exe and peekbox.exe);
# RUNNER runs a program of that build, for example scripts/wine-run with
# VESKO_WINEPREFIX naming a prefix that nothing else uses meanwhile: both
# use the mailbox "vesko" of that prefix, and cpu finds the prefix's
# wineserver through it (natively, of the current user, so
# run them where no answering application or script uses it, as for
# scripts/bench).
set -euo pipefail

mode=$1
bin=$2
shift 2
count=${1:-}
[ $# -gt 0 ] && shift
runner=("$@")
exe=
[ -e "$bin/peekbox.exe" ] && exe=.exe

# The CPU ticks (user + system) of a process, from /proc/PID/stat.
ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# The wineserver of the prefix VESKO_WINEPREFIX: the one whose folder is
# named after the prefix's device and inode.
prefix_server() {
    local id folder pid
    id=$(stat -c '%d %i' "$VESKO_WINEPREFIX")
    folder=$(printf 'server-%x-%x' $id)
    for pid in $(pgrep '^wineserver'); do
        if [ "$(basename "$(readlink "/proc/$pid/cwd")")" = "$folder" ]; then
            echo "$pid"
            return
        fi
    done
}

"${runner[@]}" "$bin/peekbox$exe" -f >/dev/null &
# The runner execs the program (scripts/wine-run execs wine, which keeps
# the process id), so the follower is the process started here.
follower=$!
stop() {
    kill -INT "$follower" 2>/dev/null || true
    sleep 1
    kill -TERM "$follower" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap stop EXIT
sleep 2
grep -q peekbox "/proc/$follower/cmdline"

case $mode in
lone-sendreq)
    runs=${count:-200}
    succeeded=0
    for _ in $(seq "$runs"); do
        if "${runner[@]}" "$bin/sendreq$exe" abc 2>/dev/null; then
            succeeded=$((succeeded + 1))
        fi
    done
    echo "lone sendreq with peekbox -f running: $succeeded of $runs ended with status 0"
    ;;
cpu)
    seconds=${count:-60}
    hz=$(getconf CLK_TCK)
    server=
    [ -n "$exe" ] && server=$(prefix_server)
    before=$(ticks "$follower")
    [ -n "$server" ] && server_before=$(ticks "$server")
    sleep "$seconds"
    after=$(ticks "$follower")
    awk -v t=$((after - before)) -v all="$after" -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "peekbox -f: %.2f s of processor time in %d s (%.2f s with its start)\n",
                 t / hz, s, all / hz }'
    if [ -n "$server" ]; then
        server_after=$(ticks "$server")
        awk -v t=$((after - before)) -v w=$((server_after - server_before)) -v hz="$hz" \
            'BEGIN { printf "wineserver meanwhile: %.2f s; both: %.2f s\n", w / hz, (t + w) / hz }'
    fi
    ;;
*)
    echo "usage: $0 lone-sendreq|cpu BIN_DIR [COUNT] [RUNNER...]" >&2
    exit 2
    ;;
esac
