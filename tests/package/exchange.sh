#!/usr/bin/env bash
# Runs an answering application and drives request/reply exchanges through
# it with the sendreq and waitreply of one folder.
#
#   exchange.sh [--run EMULATOR] --stop-with SIGNAL BIN_DIR CASES -- HOST...
#
# CASES holds one exchange a line, fields separated by tabs: the payload
# that waitreply must print, then sendreq's arguments. The host is started
# first and must print a line beginning with "pret" once it holds the
# mailbox. It gets SIGNAL (TERM, INT) after the last exchange and must end
# with status 0 after printing "arret.". EMULATOR (scripts/wine-run) runs
# every program, the host included; under Wine a SIGINT reaches the host as
# Ctrl+C.
set -u

run=()
signal=
while [ $# -gt 0 ]; do
    case $1 in
    --run) run=("$2"); shift 2 ;;
    --stop-with) signal=$2; shift 2 ;;
    *) break ;;
    esac
done
if [ -z "$signal" ] || [ $# -lt 4 ] || [ "$3" != "--" ]; then
    echo "usage: exchange.sh [--run EMULATOR] --stop-with SIGNAL BIN_DIR CASES -- HOST..." >&2
    exit 2
fi
bin=$1
cases=$2
shift 3

exe=
[ -e "$bin/sendreq.exe" ] && exe=.exe
work=$(mktemp -d)
log=$work/host.log
host=

fail() {
    echo "exchange: $*" >&2
    echo "--- host output:" >&2
    cat "$log" >&2
    exit 1
}
cleanup() {
    [ -n "$host" ] && kill -KILL "$host" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the host to end; its status in $status.
wait_host() {
    local tenths=$1
    while kill -0 "$host" 2>/dev/null; do
        [ "$tenths" -le 0 ] && return 1
        tenths=$((tenths - 1))
        sleep 0.1
    done
    wait "$host"
    status=$?
    host=
    return 0
}

"${run[@]}" "$@" >"$log" 2>&1 </dev/null &
host=$!
# A fresh Wine prefix takes a while to set up on its first run.
for ((i = 0; i < 600; i++)); do
    grep -q '^pret' "$log" && break
    kill -0 "$host" 2>/dev/null || fail "the host ended before it was ready"
    sleep 0.1
done
grep -q '^pret' "$log" || fail "the host was not ready within 60 s"

exchanges=0
while IFS=$'\t' read -r -a fields; do
    [ ${#fields[@]} -ge 2 ] || continue
    expected=${fields[0]}
    "${run[@]}" "$bin/sendreq$exe" "${fields[@]:1}" </dev/null ||
        fail "sendreq ${fields[*]:1} failed"
    got=$("${run[@]}" "$bin/waitreply$exe" </dev/null) ||
        fail "waitreply got no reply to: sendreq ${fields[*]:1}"
    [ "$got" = "$expected" ] ||
        fail "sendreq ${fields[*]:1}: the reply is \"$got\", not \"$expected\""
    exchanges=$((exchanges + 1))
done <"$cases"

kill -"$signal" "$host"
wait_host 100 || fail "the host did not stop within 10 s of SIG$signal"
grep -q '^arret\.' "$log" || fail "the host did not say it stopped"
[ "$status" -eq 0 ] || fail "the host ended with status $status"
echo "exchange: $exchanges exchange(s) answered by $1"
