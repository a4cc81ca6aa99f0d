#!/usr/bin/env bash
# scripts/install-deps on a machine that seems to lack every package, without
# changing the machine: dpkg and apt-get read an empty package database of
# the test's own (DPKG_ADMINDIR, APT_CONFIG), and every call of apt-get and
# dpkg is logged, then checked to be one that changes nothing.
#
#   install_deps_test.sh INSTALL_DEPS
#
# The cases: a user who is neither root nor has sudo gets the packages, the
# i386 architecture, apt-get's figures and the exact commands to run as
# root, and status 1; the same where apt-get has no i386 package lists yet,
# with the figures of all but wine32; a dry run says what it would do and
# changes nothing, also for a user without root or sudo, and says so when
# nothing is missing; a bad command line
# is status 2.
set -u

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# The user nobody may not reach the clone (root's home is 0700): the
# installer runs from a copy of its own.
install_deps=$work/install-deps
cp "$1" "$install_deps" && chmod 755 "$install_deps" || exit 1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Nothing installed, no foreign architecture; and the same with package
# lists that have no i386 packages, as on a machine that never had i386.
mkdir "$work/admin" "$work/lists"
: >"$work/admin/status"
echo "Dir::State::status \"$work/admin/status\";" >"$work/apt.conf"
lists=$(apt-config shell lists Dir::State::Lists/d | sed "s/^lists='\(.*\)'$/\1/")
for list in "$lists"/*; do
    case $list in
        *i386*) ;;
        *) ln -s "$list" "$work/lists/" ;;
    esac
done
cp "$work/apt.conf" "$work/apt-no-i386.conf"
echo "Dir::State::Lists \"$work/lists/\";" >>"$work/apt-no-i386.conf"
apt_config=$work/apt.conf

# A PATH with every command of the machine but sudo, where apt-get and dpkg
# log their arguments before they run.
mkdir "$work/bin"
for tool in apt-get dpkg; do
    real=$(command -v "$tool")
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexec "%s" "$@"\n' \
        "$tool" "$work" "$real" >"$work/bin/$tool"
    chmod 755 "$work/bin/$tool"
done
for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
    for file in "$dir"/*; do
        name=${file##*/}
        [ -x "$file" ] && [ "$name" != sudo ] && [ ! -e "$work/bin/$name" ] &&
            ln -s "$file" "$work/bin/$name"
    done
done
touch "$work/calls"
chmod 666 "$work/calls"

# Runs the installer with those; as the user nobody when the test is root.
# Its output in $output, its status in $status.
run_installer() {
    local as_user=()
    if [ "$1" = unprivileged ] && [ "$(id -u)" -eq 0 ]; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    shift
    output=$(cd "$work" && "${as_user[@]}" env PATH="$work/bin" HOME="$work" \
             DPKG_ADMINDIR="$work/admin" APT_CONFIG="$apt_config" LC_ALL=C \
             bash "$install_deps" "$@" </dev/null 2>&1)
    status=$?
    printf '%s\n%s\n--- exit status %s\n' "--- install-deps $*" "$output" "$status"
}
expect_line() {
    grep -qxF -- "$1" <<<"$output" || fail "no line \"$1\""
}
expect_match() {
    grep -qE -- "$1" <<<"$output" || fail "nothing matches \"$1\""
}
expect_no_match() {
    if grep -qE -- "$1" <<<"$output"; then fail "something matches \"$1\""; fi
}
# apt-get's figures, where its package lists are there to compute them.
expect_figures() {
    if apt-cache show cmake >/dev/null 2>&1; then
        expect_match '^  Need to get [0-9.,]+ [kMG]?B'
        expect_match '^  After this operation, [0-9.,]+ [kMG]?B of additional disk space'
    fi
}
# Every call to apt-get or dpkg so far only read.
expect_no_change() {
    local call
    while read -r call; do
        case $call in
            "apt-get install --print-uris "*) ;;
            "dpkg --print-foreign-architectures" | "dpkg --print-architecture") ;;
            *) fail "it ran: $call" ;;
        esac
    done <"$work/calls"
}

run_installer unprivileged win32
[ "$status" -eq 1 ] || fail "status $status, not 1"
expect_match '^install-deps: .* lacks: cmake .*g\+\+-mingw-w64-i686 .*wine32'
expect_line "install-deps: wine32 is a 32-bit (i386) package: dpkg will also get the i386 architecture"
expect_figures
expect_match '^install-deps: installing them needs root, or sudo, which this machine lacks\. As root, run:$'
expect_line "  dpkg --add-architecture i386"
expect_line "  apt-get update"
expect_match '^  apt-get install --no-install-recommends cmake( [a-z0-9+.-]+)* wine32$'
# What the 32-bit demo needs: the manual pages of a Windows build are
# rendered at build time; and only that.
expect_match '^  apt-get install --no-install-recommends .* groff-base .*wine32$'
expect_no_match '^  apt-get install .*(lintian|valgrind|mingw-w64-x86-64)'
expect_no_match 'sudo:'
expect_no_change

# Without i386 package lists, the figures leave wine32 out, saying so.
apt_config=$work/apt-no-i386.conf
run_installer unprivileged win32
[ "$status" -eq 1 ] || fail "status $status, not 1"
expect_line "install-deps: apt-get says, for all but wine32 (it has no i386 package lists yet):"
expect_figures
expect_line "  dpkg --add-architecture i386"
expect_no_change
apt_config=$work/apt.conf

run_installer privileged --dry-run native
[ "$status" -eq 0 ] || fail "status $status, not 0"
expect_match '^install-deps: for the native build, this machine lacks: cmake ninja-build g\+\+ googletest$'
expect_figures
expect_line "install-deps: dry run, nothing changed; it would run:"
expect_no_match 'i386'
expect_match '^  (sudo )?apt-get install --no-install-recommends cmake ninja-build g\+\+ googletest$'
expect_no_change

# Once the set is there, a dry run says so and an ordinary run stays silent.
for package in cmake ninja-build g++ googletest; do
    printf 'Package: %s\nStatus: install ok installed\nArchitecture: all\nVersion: 1\n\n' "$package"
done >"$work/admin/status"
run_installer privileged --dry-run native
[ "$status" -eq 0 ] || fail "nothing missing, a dry run: status $status, not 0"
[ "$output" = "install-deps: for the native build, nothing is missing: nothing to install" ] ||
    fail "nothing missing, a dry run says: $output"
run_installer privileged --yes native
[ "$status" -eq 0 ] || fail "nothing missing: status $status, not 0"
[ -z "$output" ] || fail "nothing missing, it says: $output"
expect_no_change
: >"$work/admin/status"

# A dry run needs neither root nor sudo: the same plan, with the commands
# for root.
run_installer unprivileged --dry-run native
[ "$status" -eq 0 ] || fail "a dry run without sudo: status $status, not 0"
expect_line "install-deps: dry run, nothing changed; it would run:"
expect_line "  apt-get install --no-install-recommends cmake ninja-build g++ googletest"
expect_line "install-deps: (as root: this machine has no sudo)"
expect_no_change

run_installer privileged --frobnicate
[ "$status" -eq 2 ] || fail "a bad option: status $status, not 2"
expect_match '^usage: scripts/install-deps '

[ "$failures" -eq 0 ] || exit 1
echo "install-deps: every case passed"
