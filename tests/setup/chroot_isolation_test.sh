#!/usr/bin/env bash
# vesko_isolated inside a chroot, where / is no mount point (as in the
# chroots of pbuilder and sbuild): the test still gets a /dev/shm of its own
# when /dev/shm or /dev is a mount point there, and the runs on the machine's
# /dev/shm, saying so, when neither is. Needs root (chroot, mounts); skipped
# otherwise, with status 77. Everything it mounts lies in a mount namespace
# of its own, which goes with it.
#
#   chroot_isolation_test.sh VESKO_ISOLATED
#
# The chroot holds vesko_isolated and a shell with the libraries they load,
# and /proc.
# The shell run through vesko_isolated fails if its /dev/shm holds the file
# put there beforehand, or if it can't write one; after it, the file it
# wrote must not be in the chroot's /dev/shm, nor its tmpfs mounted there
# (the chroot's mounts are shared, so that a mount made inside would show).
set -u

if [ "${1:-}" != --inside ]; then
    isolated=$(realpath "$1")
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: making a chroot needs root"
        exit 77
    fi
    if ! unshare --mount true 2>/dev/null; then
        echo "skipped: no mount namespace to be had here (unshare --mount)"
        exit 77
    fi
    work=$(mktemp -d)
    unshare --mount --propagation private bash "$0" --inside "$work" "$isolated"
    status=$?
    rm -rf "$work"
    exit "$status"
fi
work=$2
isolated=$3

root=$work/root
mkdir -p "$root/bin" "$root/dev" "$root/tmp" "$root/proc"
# As in the chroots of pbuilder and sbuild (and the sanitizers read it).
mount -t proc proc "$root/proc"
shell=$(readlink -f /bin/sh)
cp "$isolated" "$root/bin/vesko_isolated"
cp "$shell" "$root/bin/sh"
for binary in "$isolated" "$shell"; do
    ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
done | sort -u | while read -r library; do
    cp --parents -L "$library" "$root"
done

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
count_mounts() {
    awk -v path="$1" '$5 == path' /proc/self/mountinfo | wc -l
}

probe='for f in /dev/shm/*; do [ -e "$f" ] && exit 3; done; echo x >/dev/shm/inside || exit 4; exit 0'
# name, what is mounted in the chroot, the isolation vesko_isolated must
# report, the probe's expected status.
cases=(
    "shm|dev/shm|isolation: a private /dev/shm (mount namespace)|0"
    "dev|dev|isolation: a private /dev/shm (mount namespace)|0"
    "none||isolation: none, the machine's /dev/shm and the resource lock (making the mounts private: neither / nor /dev/shm nor a folder between them is a mount point)|3"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name mounted said expected <<<"$case"
    if [ -n "$mounted" ]; then
        mkdir -p "$root/$mounted"
        mount -t tmpfs tmpfs "$root/$mounted"
        mount --make-shared "$root/$mounted"
    fi
    mkdir -p "$root/dev/shm"
    echo x >"$root/dev/shm/outside"
    before=$(count_mounts "$root/dev/shm")
    output=$(chroot "$root" /bin/vesko_isolated /bin/sh -c "$probe" 2>&1)
    status=$?
    printf -- '--- %s (mounted: %s)\n%s\n--- exit status %s\n' "$name" "${mounted:-nothing}" "$output" "$status"
    [ "$status" -eq "$expected" ] || fail "$name: the probe ended with $status, not $expected"
    grep -qxF -- "$said" <<<"$output" || fail "$name: vesko_isolated didn't say \"$said\""
    if [ "$expected" -eq 0 ]; then
        [ ! -e "$root/dev/shm/inside" ] || fail "$name: the file made inside is in the chroot's /dev/shm"
        [ "$(count_mounts "$root/dev/shm")" -eq "$before" ] || fail "$name: a mount reached the chroot"
    fi
    rm -f "$root/dev/shm/outside" "$root/dev/shm/inside"
    if [ -n "$mounted" ]; then
        umount "$root/$mounted"
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "chroot: every case passed"
