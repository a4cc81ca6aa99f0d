#!/usr/bin/env bash
# Under Wine, a process that a program starts keeps the Unix standard error
# of the program, even once the program has ended. A caller that reads the
# program's output until it closes, as CTest and a command substitution do,
# must not wait for such a process: cmd starts tavlen in the background and
# ends at once; wine-run's output must come whole long before tavlen ends.
#
#   left_behind.sh RUNNER TAVLEN
set -u
if [ $# -ne 2 ]; then
    echo "usage: left_behind.sh RUNNER TAVLEN" >&2
    exit 2
fi
runner=$1
tavlen=$2

# A length of sleep of this run alone tells its tavlen apart.
ms=$((600000 + $$ % 100000))
windows_path="Z:$(printf '%s' "$tavlen" | tr / '\\')"
work=$(mktemp -d)

# The Unix processes of this run's tavlen (Wine keeps its command line).
left_pids() {
    local proc cmdline
    for proc in /proc/[0-9]*; do
        cmdline=$(tr '\0' ' ' 2>/dev/null <"$proc/cmdline") || continue
        case "$cmdline" in
        *tavlen.exe\ $ms*) echo "${proc#/proc/}" ;;
        esac
    done
}
cleanup() {
    local pid
    for pid in $(left_pids); do
        kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The output is read through a pipe, as CTest reads it, by a reader that
# ends when the pipe closes.
start=$(date +%s)
"$runner" cmd /c "start /b $windows_path $ms & echo parti" 2>&1 | cat >"$work/out" &
reader=$!
# tavlen sleeps 600 s or more; Wine's start-up on a loaded machine takes
# seconds, not minutes.
for _ in $(seq 1200); do
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.1
done
took=$(($(date +%s) - start))
if kill -0 "$reader" 2>/dev/null; then
    echo "left_behind: the output was still open after ${took} s" >&2
    exit 1
fi
if [ -z "$(left_pids)" ]; then
    echo "left_behind: tavlen $ms did not start in the background:" >&2
    cat "$work/out" >&2
    exit 1
fi
if [ "$(tr -d '\r' <"$work/out")" != parti ]; then
    echo "left_behind: cmd wrote:" >&2
    cat "$work/out" >&2
    exit 1
fi
echo "left_behind: the output came whole after ${took} s, tavlen still sleeping"
