// waitreply: waits up to about 10 seconds for a ready reply in the mailbox
// "vesko", prints its payload on standard output and clears the mailbox.
//
// Each poll first tests the head of the poll before it, so the first poll
// never matches and a reply is noticed one poll after the head that first
// showed it. N comes from the head of the poll that noticed it; the reply
// itself from a further read after that poll's sleep.
//
// When the polls run out, the diagnostic says why, from the head of the
// last poll and from one look, once waitreply has let go, at whether
// anybody else still holds the mailbox.
#include "description.h"
#include "diagnostics.h"
#include "layout.h"
#include "mailbox.h"
#include "output.h"
#include "program.h"
#include "reply.h"
#include "sleep.h"
#include "take_reply.h"
#include "timings.h"


static const char kProgram[] = "waitreply";

// The reply copy and its payload, sized for the largest text the mailbox can
// hold and a terminator.
static char reply_copy[kMailboxSize + 1];
static char payload[kMailboxSize + 1];

// Says why no reply came, the mailbox already closed.
static void report_timeout(const char* head)
{
    if (mailbox_look(kMailboxName, nullptr).state != LookState::kHeld) {
        warn(kTimeoutNobody);
        return;
    }
    if (warn_no_reply_in(head))
        return;
    // The head of the last poll is never tested: a ready reply in it
    // came too late for this run, but is there for the next one.
    ContentDescription content = describe_content(head, kReplyHeadSize);
    if (content.ready) {
        warn(kTimeoutReadyTooLate);
    } else {
        char shown[4 * kReplyHeadSize + 1];
        escape_bytes(content.status, content.status_length, shown);
        warn(kTimeoutOtherStatus, shown);
    }
}

// waitreply takes no options and ignores its arguments, as it always has.
int main()
{
    program_start(kProgram);
    Mailbox box;
    if (!mailbox_open(&box, kMailboxName)) {
        warn(kCantOpenMailbox);
        return kExitFailed;
    }

    char head[kReplyHeadSize] = {};
    bool waiting = true;
    bool previous_ready = false;  // no head yet: the first poll never matches
    for (int polls_left = kReplyPolls; waiting && polls_left > 0; polls_left--) {
        if (previous_ready)
            waiting = false;
        mailbox_read(&box, head, kReplyHeadSize);
        previous_ready = reply_is_ready(head);
        sleep_poll_ms(kPollIntervalMs);
    }

    if (waiting) {
        // An unanswered request stays in the mailbox for a later try.
        mailbox_close(&box);
        report_timeout(head);
        return kExitFailed;
    }

    size_t length;
    if (take_reply(&box, head, reply_copy, payload, &length)) {
        if (!write_standard_output(payload)) {
            // The script never got the reply: it stays for a later try.
            mailbox_close(&box);
            warn(kCantWriteReply);
            return kExitFailed;
        }
        mailbox_write(&box, "");
    }
    mailbox_close(&box);
    return kExitDone;
}
