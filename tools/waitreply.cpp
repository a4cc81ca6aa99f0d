// waitreply: waits up to about 10 seconds for a ready reply in the mailbox
// "vesko", prints its payload on standard output and clears the mailbox.
//
// Each poll first tests the snapshot of the poll before it, so the first poll
// never matches and a reply is noticed one poll after the snapshot that first
// showed it. N comes from the snapshot of the poll that noticed it; the reply
// itself from a further read after that poll's sleep.
#include "mailbox.h"
#include "message.h"
#include "program.h"
#include "sleep.h"

#include <cstdio>

static const char kProgram[] = "waitreply";

// The reply copy and its payload, sized for the largest text the mailbox can
// hold and a terminator.
static char reply_copy[kMailboxSize + 1];
static char payload[kMailboxSize + 1];

int main()
{
    program_start(kProgram);
    Mailbox box;
    if (!mailbox_open(&box, kMailboxName)) {
        warn("impossible d'ouvrir la boite aux lettres vesko.");
        return kExitFailed;
    }

    char snapshot[kReplySnapshotSize] = {};
    bool waiting = true;
    bool previous_ready = false;  // no snapshot yet: the first poll never matches
    for (int polls_left = kReplyPolls; waiting && polls_left > 0; polls_left--) {
        if (previous_ready)
            waiting = false;
        mailbox_read(&box, snapshot, kReplySnapshotSize);
        previous_ready = reply_is_ready(snapshot);
        sleep_interval_ms(kPollIntervalMs);
    }

    if (waiting) {
        // An unanswered request stays in the mailbox for a later try.
        mailbox_close(&box);
        warn("pas de reponse dans le delai.");
        return kExitFailed;
    }

    size_t length;
    if (take_reply(&box, snapshot, reply_copy, payload, &length)) {
        std::printf("%s", payload);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            // The script never got the reply: it stays for a later try.
            mailbox_close(&box);
            warn("impossible d'ecrire la reponse.");
            return kExitFailed;
        }
        mailbox_write(&box, "");
    }
    mailbox_close(&box);
    return kExitDone;
}
