// ask: one whole exchange on the mailbox "vesko". It posts the request that
// sendreq would post for the same arguments, waits for the answer, prints
// its payload as waitreply prints it (up to its first zero byte, no line
// break) and clears the mailbox.
//
//   ask [-t SECONDS] HEAD [TAIL ...]
//
// Concurrent asks of one user take turns through the exchange lock
// (exchange_lock.h), which each keeps from before it posts until its
// exchange is over, so that each gets its own reply. ask holds the mailbox
// itself for the whole exchange, and starts nothing when nobody else holds
// it. It looks every millisecond (on Windows, as often as Sleep(1) wakes it)
// and counts a reply only once it is whole (answer.h).
//
// Statuses: 0 the payload was printed; 1 the exchange failed (nobody holds
// the mailbox, no whole answer before the timeout, an answer whose status is
// not "OK", a payload that could not be written, interrupted); 2 a bad
// command line. When it gives up, the request is taken back if the mailbox
// still holds exactly it, so that the application never answers it later
// to somebody else.
#include "answer.h"
#include "diagnostics.h"
#include "exchange_lock.h"
#include "mailbox.h"
#include "message.h"
#include "no_reply.h"
#include "output.h"
#include "program.h"
#include "sleep.h"
#include "termination.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

static const char kProgram[] = "ask";

// The wait for the answer when -t is not given, as waitreply's 200 polls.
static const long long kDefaultTimeoutMs = 10000;

// The pause between two looks at the mailbox.
static const unsigned kLookIntervalMs = 1;

// The longest part of a payload that a diagnostic shows.
static const size_t kShownPayload = 200;

// Two copies of the region: the look now and the one before it.
static char regions[2][kMailboxSize];
static char payload[kMailboxSize + 1];

static int usage()
{
    std::fprintf(stderr, "usage : %s [-t SECONDES] [--] TETE [QUEUE ...]\n", kProgram);
    return kExitBadCommand;
}

// Seconds as digits with an optional fraction ("10", "0.5", ".25", "3."),
// into milliseconds; digits beyond the thousandth are dropped. No sign, no
// exponent, no locale: the same text means the same wait everywhere.
static bool parse_seconds(const char* text, long long* ms)
{
    long long whole = 0;
    int digits = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9'; at++, digits++) {
        if (digits == 9)
            return false;  // over 31 years
        whole = whole * 10 + (*at - '0');
    }
    long long thousandths = 0;
    if (*at == '.') {
        at++;
        for (int place = 100; *at >= '0' && *at <= '9'; at++, digits++, place /= 10)
            thousandths += (*at - '0') * place;
    }
    if (*at != '\0' || digits == 0)
        return false;
    *ms = whole * 1000 + thousandths;
    return true;
}

// The escaped text of a command-line argument in a diagnostic, cut short.
static const char* shown_argument(const char* text)
{
    static char shown[4 * 64 + 1];
    size_t length = std::strlen(text);
    escape_bytes(text, length < 64 ? length : 64, shown);
    return shown;
}

static bool holds_request(const Mailbox& box, const char* request, size_t length)
{
    return std::memcmp(box.view, request, length + 1) == 0;
}

// A whole answer: an "OK" payload is printed and the mailbox cleared; any
// other status is reported, and the mailbox cleared as well, since the
// answer was this request's. A payload that can't be written stays in the
// mailbox, as waitreply leaves it, for a later waitreply.
static int deliver(Mailbox* box, const char* region, const Answer& answer)
{
    size_t length = reply_payload(region, kMailboxSize, answer.n, payload);
    if (answer.ok) {
        if (!write_standard_output(payload)) {
            warn(kCantWriteReply);
            return kExitFailed;
        }
        mailbox_write(box, "");
        return kExitDone;
    }
    mailbox_write(box, "");
    char status[4 * kReplyStatusSize + 1];
    escape_bytes(region + kReplyStatusOffset, kReplyStatusSize, status);
    static char shown[4 * kShownPayload + 1];
    bool cut = length > kShownPayload;
    escape_bytes(payload, cut ? kShownPayload : length, shown);
    warn(kAskOtherStatus, status, shown, cut ? kAskPayloadCut : "");
    return kExitFailed;
}

// Why no whole answer came in time, in waitreply's words for the same
// cases, the mailbox already closed: nobody else holds it any more, the
// request still waited (and was taken back), or what the last look showed.
static void report_timeout(const char* region, const Answer& answer, bool taken_back)
{
    if (mailbox_look(kMailboxName, nullptr).state != LookState::kHeld) {
        warn(kTimeoutNobody);
        return;
    }
    if (taken_back) {
        warn(kTimeoutRequest);
        warn(kAskRequestTakenBack);
        return;
    }
    if (!warn_no_reply_in(region))
        warn(kAskTimeoutPartial, answer.n);
}

// Posts the request and waits for its answer; the caller holds the mailbox
// and the exchange lock. Gives up at the deadline or on a stop request,
// taking the request back when the mailbox still holds exactly it.
static int run_exchange(Mailbox* box, const char* request, long long deadline)
{
    size_t request_length = std::strlen(request);
    mailbox_write(box, request);
    char* before = regions[0];
    char* now = regions[1];
    Answer answer_before;
    for (;;) {
        std::memcpy(now, box->view, kMailboxSize);
        Answer answer = settle_answer(before, answer_before,
                                      now, look_for_answer(now, request_length));
        if (answer.kind == AnswerKind::kWhole)
            return deliver(box, now, answer);
        bool stopped = termination_requested();
        if (stopped || exchange_clock_ms() >= deadline) {
            bool taken_back = holds_request(*box, request, request_length);
            if (taken_back)
                mailbox_write(box, "");
            mailbox_close(box);
            if (stopped) {
                warn(kAskInterrupted);
                if (taken_back)
                    warn(kAskRequestTakenBack);
            } else {
                report_timeout(now, answer, taken_back);
            }
            return kExitFailed;
        }
        char* swap = before;
        before = now;
        now = swap;
        answer_before = answer;
        sleep_kernel_ms(kLookIntervalMs);
    }
}

// Takes the exchange lock and the mailbox, in that order: asks that wait in
// the queue don't hold the mailbox, so that a look after the wait still
// tells whether the answering application holds it. False, with the
// diagnostic written and nothing held, when the exchange can't start.
static bool start_exchange(Mailbox* box, ExchangeLock* lock, long long deadline)
{
    for (;;) {
        LockResult taken = exchange_lock_take(lock, kMailboxName, deadline, termination_requested);
        if (taken != LockResult::kTaken) {
            mailbox_close(box);
            warn("%s", taken == LockResult::kNoMailbox  ? kAskNobody
                 : taken == LockResult::kTimedOut ? kAskLockBusy
                 : taken == LockResult::kStopped  ? kAskInterrupted
                                                  : kAskLockFailed);
            return false;
        }
        if (!mailbox_is_open(box)) {
            MailboxLook look = mailbox_look(kMailboxName, nullptr);
            if (look.state != LookState::kHeld || !mailbox_open(box, kMailboxName)) {
                exchange_lock_release(lock);
                warn("%s", look.state == LookState::kNobody ? kAskNobody : kCantOpenMailbox);
                return false;
            }
        }
        // The mailbox, held now, keeps its object: a lock taken on one that
        // went away during the wait is taken again on this one.
        if (exchange_lock_covers(lock, kMailboxName))
            return true;
        exchange_lock_release(lock);
    }
}

int main(int argc, char** argv)
{
    program_start(kProgram);
    long long timeout_ms = kDefaultTimeoutMs;
    // '+' stops at the head, so that "ask echo -t" posts "-t"; opterr keeps
    // getopt's own English messages out.
    opterr = 0;
    int flag;
    while ((flag = getopt(argc, argv, "+t:")) != -1) {
        if (flag == 't' && parse_seconds(optarg, &timeout_ms))
            continue;
        if (flag == 't')
            warn(kAskBadTimeout, shown_argument(optarg));
        return usage();
    }
    if (optind >= argc)
        return usage();

    char request[kRequestBufferSize];
    if (!build_request(argv + optind, argc - optind, request)) {
        warn(kRequestTooLong, kMaxBodyLength);
        return kExitBadCommand;
    }

    catch_termination();
    long long deadline = exchange_clock_ms() + timeout_ms;
    MailboxLook look = mailbox_look(kMailboxName, nullptr);
    if (look.state != LookState::kHeld) {
        warn("%s", look.state == LookState::kNobody ? kAskNobody : kCantOpenMailbox);
        return kExitFailed;
    }
    Mailbox box;
    ExchangeLock lock;
    if (!start_exchange(&box, &lock, deadline))
        return kExitFailed;
    int status = run_exchange(&box, request, deadline);
    // The mailbox goes first: the next ask, once it has the lock, then sees
    // whether anybody but this one still holds it.
    mailbox_close(&box);
    exchange_lock_release(&lock);
    return status;
}
