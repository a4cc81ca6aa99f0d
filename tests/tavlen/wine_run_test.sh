#!/usr/bin/env bash
# scripts/wine-run (RUNNER: it or wine-run64) as callers meet it:
#
#   wine_run_test.sh RUNNER TAVLEN order
#       The program's output, through a pipe, comes whole before anything
#       that the caller writes to the same pipe after wine-run returns, and
#       wine-run returns the program's status; a SIGINT sent to wine-run
#       reaches the program, which ends, leaving nothing behind.
#   wine_run_test.sh RUNNER TAVLEN one-server
#       One wineserver per prefix, always: Wine keeps a server's folder under
#       /run/user/UID when that exists and under /tmp otherwise, so runs from
#       a login session and from a plain shell look in different places;
#       wine-run never leaves two servers for one prefix, and --stop, twice,
#       stops them all with status 0. It needs root and a / that is a mount
#       point (a mount namespace whose /run may change); skipped otherwise,
#       with status 77.
set -u
if [ $# -ne 3 ]; then
    echo "usage: wine_run_test.sh RUNNER TAVLEN order|one-server" >&2
    exit 2
fi
runner=$1
tavlen=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

order() {
    local round got status pid
    for round in 1 2 3; do
        got=$({ "$runner" cmd /c "echo du programme $round& echo son erreur>&2"; echo apres; } 2>&1 |
              tr -d '\r')
        [ "$got" = "du programme $round
son erreur
apres" ] || fail "round $round: the pipe got: $got"
    done
    "$runner" cmd /c exit 3 | cat
    status=${PIPESTATUS[0]}
    [ "$status" -eq 3 ] || fail "cmd /c exit 3 through a pipe: status $status"

    # A length of sleep of this run alone tells its tavlen apart from those
    # of other runs on the machine.
    local ms=$((600000 + $$ % 100000))
    "$runner" "$tavlen" "$ms" > >(cat >/dev/null) &
    pid=$!
    sleep 5
    kill -INT "$pid"
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "wine-run still runs 30 s after its SIGINT"
        kill -KILL "$pid"
    fi
    wait "$pid"
    if pgrep -f "tavlen.exe $ms" >/dev/null; then
        fail "the program outlived its SIGINT"
        pkill -KILL -f "tavlen.exe $ms"
    fi
}

# The wineservers whose folder is the prefix's (server-DEV-INODE).
servers_of() {
    local folder proc
    folder=$(printf 'server-%s-%x' "$(stat -L -c %D "$1")" "$(stat -L -c %i "$1")")
    for proc in /proc/[0-9]*; do
        case $(cat "$proc/comm" 2>/dev/null) in
        wineserver*) ;;
        *) continue ;;
        esac
        [ "$(basename "$(readlink "$proc/cwd" 2>/dev/null)")" = "$folder" ] && echo "${proc#/proc/}"
    done
}

one_server() {
    local prefix=$1 count status
    mount -t tmpfs -o mode=755 tmpfs /run || { fail "no tmpfs on /run"; return; }
    for where in /tmp /run/user; do
        [ "$where" = /run/user ] && mkdir -p "/run/user/$(id -u)" && chmod 700 "/run/user/$(id -u)"
        got=$("$runner" cmd /c echo ici 2>&1 | tr -d '\r')
        [ "$got" = ici ] || fail "servers under $where: cmd wrote: $got"
        count=$(servers_of "$prefix" | wc -l)
        [ "$count" -eq 1 ] || fail "servers under $where: $count servers for the prefix"
    done
    for round in 1 2; do
        "$runner" --stop
        status=$?
        [ "$status" -eq 0 ] || fail "--stop, round $round: status $status"
        count=$(servers_of "$prefix" | wc -l)
        [ "$count" -eq 0 ] || fail "--stop, round $round: $count servers left"
    done
}

case $3 in
order)
    order
    ;;
one-server)
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: a mount namespace whose /run may change needs root"
        exit 77
    fi
    if [ -z "${VESKO_TEST_INSIDE:-}" ]; then
        # In a chroot, where / is no mount point, the mounts can't be made
        # private from /, and a tmpfs on /run could reach the machine's.
        if ! unshare --mount --propagation private true 2>/dev/null; then
            echo "skipped: the mounts can't be made private from / here (a chroot?)"
            exit 77
        fi
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        # A prefix of the test's own; wine-run64 takes its 64-bit sibling.
        VESKO_TEST_INSIDE=yes VESKO_WINEPREFIX=$work/prefix \
            unshare --mount --propagation private bash "$0" "$@"
        exit
    fi
    prefix=$VESKO_WINEPREFIX
    case $runner in
    *wine-run64) prefix=$prefix-win64 ;;
    esac
    # A server that a failed check left goes with the test.
    trap 'kill -KILL $(servers_of "$prefix") 2>/dev/null' EXIT
    one_server "$prefix"
    ;;
*)
    echo "usage: wine_run_test.sh RUNNER TAVLEN order|one-server" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "wine-run: every case passed"
