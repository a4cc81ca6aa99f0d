#!/bin/sh
# sendwait.sh: asks the answering application one question and uses its
# answer: it sends the request with sendreq and waits for the reply with
# waitreply.
# sendreq, waitreply and tavlen must be on the PATH.
#
#   sendwait.sh TETE [QUEUE ...]      e.g.  sendwait.sh meteo Paris
if [ $# -lt 1 ]; then
    echo "usage : sendwait.sh TETE [QUEUE ...]" >&2
    exit 2
fi

# Post the request: "ENVOI:" + length + HEAD|||TAIL. sendreq's status stays
# the script's: 2 for a bad command line, 1 when the exchange failed. Any
# other status is the shell's own (127: no sendreq on the PATH) or a
# crash's, and counts as a failed exchange.
sendreq "$@"
status=$?
case $status in
0) ;;
2) exit 2 ;;
*) exit 1 ;;
esac

# Give the answering application a moment, then wait up to about 10 s for
# the reply. waitreply prints the payload alone, with no newline, and exits
# with 1 when no reply came (the request then stays in the mailbox).
tavlen 100
if ! reply=$(waitreply); then
    echo "sendwait.sh: pas de reponse." >&2
    exit 1
fi

# printf, not echo: the echo of some shells, dash's among them, reads the
# backslashes of a reply as escapes (\c would end the output there).
printf 'reponse : %s\n' "$reply"
