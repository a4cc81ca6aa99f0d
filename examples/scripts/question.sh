#!/bin/sh
# question.sh: asks the answering application one question with ask, and
# uses its answer. Unlike sendwait.sh (sendreq, then waitreply), it may run
# beside other scripts that talk to the application at the same time: the
# asks take turns, and each gets its own reply. ask must be on the PATH.
#
#   question.sh TETE [QUEUE ...]      e.g.  question.sh meteo Paris
if [ $# -lt 1 ]; then
    echo "usage : question.sh TETE [QUEUE ...]" >&2
    exit 2
fi

# ask prints the payload alone, with no newline, and says on standard error
# why an exchange failed: status 1 when no answer came in time, 2 for a bad
# command line, which the script passes on. Any other status is the shell's
# own (127: no ask on the PATH) or a crash's, and counts as a failed
# exchange. "--" lets the head start with a dash.
reply=$(ask -- "$@")
status=$?
case $status in
0) ;;
2) exit 2 ;;
*) exit 1 ;;
esac

# printf, not echo: the echo of some shells, dash's among them, reads the
# backslashes of a reply as escapes (\c would end the output there).
printf 'reponse : %s\n' "$reply"
