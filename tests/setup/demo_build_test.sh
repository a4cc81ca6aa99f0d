#!/usr/bin/env bash
# scripts/demo when its build fails: it shows the error and says which step
# failed, with status 1, and starts nothing. Each case builds in a fresh
# folder of its own.
#
#   demo_build_test.sh DEMO
#
# The cases: CMake can't configure (no such compiler); a source doesn't
# compile (a compiler launcher gives examples/answering_app.cpp a header
# with an error, so that the error is the compiler's own).
set -u
demo=$(realpath "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

echo 'int vesko_broken_on_purpose = ;' >"$work/broken.h"
cat >"$work/launcher" <<LAUNCHER
#!/bin/sh
case "\$*" in
    *examples/answering_app.cpp*) exec "\$@" -include "$work/broken.h" ;;
esac
exec "\$@"
LAUNCHER
chmod 755 "$work/launcher"

# name, environment, what the output must show, the last line.
cases=(
    "configure|CXX=$work/no-such-compiler|$work/no-such-compiler|demo : la configuration a echoue."
    "compile|CMAKE_CXX_COMPILER_LAUNCHER=$work/launcher|broken.h:1:.*error: expected primary-expression|demo : la construction a echoue."
)
for case in "${cases[@]}"; do
    IFS='|' read -r name environment shown last <<<"$case"
    output=$(env "$environment" "$demo" --build-dir "$work/build-$name" </dev/null 2>&1)
    status=$?
    printf -- '--- %s: scripts/demo, %s\n%s\n--- exit status %s\n' "$name" "$environment" "$output" "$status"
    [ "$status" -eq 1 ] || fail "$name: status $status, not 1"
    grep -qE -- "$shown" <<<"$output" || fail "$name: the output doesn't show \"$shown\""
    [ "$(tail -n 1 <<<"$output")" = "$last" ] || fail "$name: the last line is not \"$last\""
    if grep -q 'demarrage' <<<"$output"; then fail "$name: the demo went on"; fi
done
grep -q '^demo : construction de ' <<<"$output" || fail "no line for the build step"

[ "$failures" -eq 0 ] || exit 1
echo "demo: every failing build was reported"
