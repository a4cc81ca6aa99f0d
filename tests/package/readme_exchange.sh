#!/usr/bin/env bash
# Tries one exchange in an installed or unpacked tree exactly as its README
# shows it, and checks that every command prints what the README says.
#
#   readme_exchange.sh [--run EMULATOR] ROOT README
#
# README is the tree's Markdown README (its section "## Try one exchange",
# commands behind "$ ", run by sh) or the Windows README.txt (its section
# "Trying one exchange", commands behind "> ", run by cmd under EMULATOR,
# scripts/wine-run). The section's first code block starts the answering
# application and shows the line it prints once ready; the second is the
# session of a second terminal, each command followed by what it prints,
# run in ROOT one after the other. The application is then stopped as
# Ctrl+C stops it (SIGINT, which Wine turns into Ctrl+C) and must say
# "arret." and end with status 0.
set -u

run=()
if [ "${1-}" = --run ]; then
    run=("$2")
    shift 2
fi
if [ $# -ne 2 ]; then
    echo "usage: readme_exchange.sh [--run EMULATOR] ROOT README" >&2
    exit 2
fi
root=$1
readme=$2

work=$(mktemp -d)
host=
fail() {
    echo "readme_exchange: $*" >&2
    [ -s "$work/host.log" ] && { echo "--- the application's output:"; cat "$work/host.log"; } >&2
    exit 1
}
cleanup() {
    [ -n "$host" ] && kill -KILL "$host" 2>/dev/null && wait "$host" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The section's code lines, each block ended by a line "@@", without their
# indentation or carriage returns.
case $readme in
*.txt) heading='^Trying one exchange' indent='       ' prompt='> ' text=1 ;;
*) heading='^## Try one exchange' indent='    ' prompt='$ ' text=0 ;;
esac
tr -d '\r' <"$readme" | awk -v heading="$heading" -v indent="$indent" -v text=$text '
    $0 ~ heading { inside = 1; next }
    !inside { next }
    # The next heading: "## ..." in Markdown, in text a line at the margin
    # after a blank one, other than a numbered step.
    /^## / || (text && blank && /^[^ 0-9]/) { exit }
    index($0, indent) == 1 { print substr($0, length(indent) + 1); code = 1; blank = 0; next }
    code { print "@@"; code = 0 }
    { blank = ($0 == "") }
    END { if (code) print "@@" }
' >"$work/code"

host_command=
ready_line=
commands=()
outputs=()
block=0
while IFS= read -r line; do
    if [ "$line" = "@@" ]; then
        block=$((block + 1))
        continue
    fi
    case $block in
    0)
        if [ -z "$host_command" ]; then
            [ "${line#"$prompt"}" != "$line" ] || fail "the first code block does not start with a command: $line"
            host_command=${line#"$prompt"}
        elif [ -z "$ready_line" ]; then
            ready_line=$line
        fi
        ;;
    1)
        if [ "${line#"$prompt"}" != "$line" ]; then
            commands+=("${line#"$prompt"}")
            outputs+=("")
        else
            [ ${#commands[@]} -gt 0 ] || fail "output before any command: $line"
            last=$((${#commands[@]} - 1))
            outputs[last]+=${outputs[last]:+$'\n'}$line
        fi
        ;;
    esac
done <"$work/code"
[ -n "$ready_line" ] && [ ${#commands[@]} -gt 0 ] ||
    fail "$readme: no section with the application's block and a session's block"

# The application, run as the README says, from ROOT; under Wine its path
# is the Unix one.
cd "$root" || fail "no folder $root"
if [ ${#run[@]} -gt 0 ]; then
    "${run[@]}" "${host_command//\\//}" >"$work/host.log" 2>&1 </dev/null &
else
    sh -c "exec $host_command" >"$work/host.log" 2>&1 </dev/null &
fi
host=$!
# A fresh Wine prefix takes a while to set up on its first run.
for ((i = 0; i < 600; i++)); do
    [ "$(wc -l <"$work/host.log")" -ge 1 ] && break
    kill -0 "$host" 2>/dev/null || fail "$host_command ended before it was ready"
    sleep 0.1
done
got_ready=$(head -n1 "$work/host.log" | tr -d '\r')
[ "$got_ready" = "$ready_line" ] ||
    fail "$host_command printed \"$got_ready\", not \"$ready_line\" (within 60 s)"

# The session as one script, a marker with the status behind each command,
# so that each command's output can be told apart even when it ends
# without a newline.
marker=@@readme-exchange@@
if [ ${#run[@]} -gt 0 ]; then
    {
        printf '@echo off\r\n'
        for command in "${commands[@]}"; do
            # Batch files run from a batch file come back only through call.
            case $command in
            *.bat | *.bat\ *) printf 'call %s\r\n' "$command" ;;
            *) printf '%s\r\n' "$command" ;;
            esac
            printf 'echo.\r\necho %s %%errorlevel%%\r\n' "$marker"
        done
    } >"$work/session.bat"
    # Wine's drive Z: is the Unix root.
    session=$work/session.bat
    "${run[@]}" cmd /c "Z:${session//\//\\}" >"$work/out" 2>"$work/err" </dev/null
else
    for command in "${commands[@]}"; do
        printf '%s\nprintf '"'"'\\n%s %%s\\n'"'"' $?\n' "$command" "$marker"
    done >"$work/session.sh"
    sh "$work/session.sh" >"$work/out" 2>"$work/err" </dev/null
fi

# Each command's output, without carriage returns and trailing blank lines,
# and its status.
index=0
chunk=
while IFS= read -r line; do
    line=${line%$'\r'}
    if [ "${line%% *}" = "$marker" ]; then
        [ $index -lt ${#commands[@]} ] || fail "more outputs than commands"
        while [ "${chunk%$'\n'}" != "$chunk" ]; do chunk=${chunk%$'\n'}; done
        status=${line#* }
        [ "$status" = 0 ] || fail "${commands[index]}: status $status; it printed:"$'\n'"$chunk"$'\n'"$(cat "$work/err")"
        [ "$chunk" = "${outputs[index]}" ] ||
            fail "${commands[index]}: printed"$'\n'"$chunk"$'\n'"instead of"$'\n'"${outputs[index]}"$'\n'"$(cat "$work/err")"
        index=$((index + 1))
        chunk=
    else
        chunk+=$line$'\n'
    fi
done <"$work/out"
[ $index -eq ${#commands[@]} ] ||
    fail "only $index of the ${#commands[@]} commands ran:"$'\n'"$(cat "$work/out" "$work/err")"

kill -INT "$host"
for ((i = 0; i < 100; i++)); do
    kill -0 "$host" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$host" 2>/dev/null && fail "$host_command did not stop within 10 s of Ctrl+C"
wait "$host"
status=$?
host=
grep -q '^arret\.' "$work/host.log" || fail "$host_command did not say it stopped"
[ "$status" -eq 0 ] || fail "$host_command ended with status $status"
echo "readme_exchange: $readme: ${#commands[@]} commands gave what the README shows"
