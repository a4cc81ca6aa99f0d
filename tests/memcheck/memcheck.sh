#!/bin/sh
# Runs the native programs' main paths and the library (through
# library_peer leaves-nothing) under Valgrind's memcheck: no invalid access, no leaked
# block, no descriptor of its own left open at exit. Uses the mailbox "vesko".
#
#   memcheck.sh BIN_DIR TEST_DIR LIBVESKO
bin=$1
tests=$2
library=$3
work=$(mktemp -d /tmp/vesko-memcheck-XXXXXX)
holder=
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0

fail() {
    echo "memcheck: $1"
    failures=$((failures + 1))
}

# memcheck NAME EXPECTED_STATUS PROGRAM ARGS...: stdout goes to $work/NAME.out.
memcheck() {
    name=$1
    expected=$2
    shift 2
    log=$work/$name.log
    valgrind --error-exitcode=99 --leak-check=full \
        --suppressions="$(dirname "$0")/dynamic-loader.supp" \
        --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
        --track-fds=yes --log-file="$log" "$@" >"$work/$name.out" </dev/null
    status=$?
    # A descriptor the program opened itself is listed with where it was
    # opened; the inherited ones say so.
    leaked=$(awk '/Open (file descriptor|AF_)/ { getline next_line;
                 if (next_line !~ /inherited from parent/) print }' "$log")
    if [ "$status" -ne "$expected" ] || [ -n "$leaked" ]; then
        fail "$name: status $status (expected $expected)${leaked:+, descriptors left open}"
        cat "$log"
    fi
}

region_hex() {
    "$tests/mailbox_peer" read vesko "$1"
}

hex() {
    printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'
}

# A holder keeps "vesko" alive between the programs.
"$tests/mailbox_peer" hold vesko 60000 >"$work/holder.out" &
holder=$!
i=0
until grep -q ready "$work/holder.out" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 500 ] && { fail "the holder did not start"; exit 1; }
    sleep 0.02
done

memcheck sendreq 0 "$bin/sendreq" abc de f
[ "$(region_hex 25)" = "$(hex 'ENVOI:1000000009abc|||def')" ] || fail "sendreq: wrong request"
memcheck sendreq_usage 2 "$bin/sendreq"

"$tests/mailbox_peer" write vesko "RETURN:1000000005OKabc" >/dev/null
memcheck waitreply 0 "$bin/waitreply"
[ "$(cat "$work/waitreply.out")" = "abc" ] || fail "waitreply: wrong payload"
[ "$(region_hex 22)" = "$(printf '%044d' 0)" ] || fail "waitreply: mailbox not cleared"

memcheck tavlen 0 "$bin/tavlen" 0
memcheck tavlen_usage 2 "$bin/tavlen"
grep -q "Il faut un argument" "$work/tavlen_usage.out" || fail "tavlen: no usage text"

memcheck library "0" "$tests/library_peer" leaves-nothing "$library"

kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
holder=
[ $failures -eq 0 ] && echo "memcheck: clean"
[ $failures -eq 0 ]
