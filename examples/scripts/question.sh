#!/bin/sh
# question.sh: asks the answering application one question with ask, and
# uses its answer. Unlike ask.sh (sendreq, then waitreply), it may run beside
# other scripts that talk to the application at the same time: the asks take
# turns, and each gets its own reply. ask must be on the PATH.
#
#   question.sh HEAD [TAIL...]      e.g.  question.sh meteo Paris
#
# ask prints the payload alone, with no newline, and says on standard error
# why an exchange failed: status 1 when no answer came (its request is then
# taken back), 2 for a bad command line, which the script passes on. "--"
# lets the head start with a dash.
reply=$(ask -- "$@") || exit $?

# printf, not echo: the echo of some shells, dash's among them, reads the
# backslashes of a reply as escapes (\c would end the output there).
printf 'reponse : %s\n' "$reply"
