// ask: one whole exchange on the mailbox "vesko". It posts the request that
// sendreq would post for the same arguments, waits for the reply, prints
// its payload as waitreply prints it (up to its first zero byte, no line
// break) and clears the mailbox.
//
//   ask [-t SECONDS] [--] HEAD [TAIL ...]
//   ask -h | --help | --version
//
// Concurrent asks of one user take turns through the exchange lock
// (exchange_lock.h), which each keeps from before it posts until its
// exchange is over, so that each gets its own reply. ask holds the mailbox
// itself for the whole exchange, and starts nothing when nobody else holds
// it. It looks every millisecond and counts a reply only once it is whole
// (whole_reply.h).
//
// The mailbox carries no request id, so a reply can't tell which request
// it answers. An ask that gives up (its timeout, a stop request, killed)
// therefore leaves its request where it is, and the next ask drains it
// before it posts: it waits for that leftover's reply and discards it
// (drain_leftover). A leftover that nothing answers is cleared by the ask
// that has waited on it for kLeftoverPatienceMs (or its whole timeout, when
// that is shorter) and runs out: that one ask fails, the next posts.
//
// While it waits, ask checks every kHolderCheckMs that somebody else still
// holds the mailbox, and fails at once when its request vanishes or is
// replaced. The exchange is over (mailbox cleared, lock and mailbox let go)
// before the payload is written, and a stop request ends that write.
//
// Statuses: 0 the payload was printed; 1 the exchange failed (nobody holds
// the mailbox, no whole reply before the timeout, a reply whose status is
// not "OK", a payload that could not be written, stopped); 2 a bad
// command line.
//
// One file, as a BSD tool is: the steps of one exchange above share its
// deadline and its state, and nothing else uses them.
#include "clock.h"
#include "whole_reply.h"
#include "diagnostics.h"
#include "exchange_lock.h"
#include "mailbox.h"
#include "description.h"
#include "layout.h"
#include "reply.h"
#include "request.h"
#include "output.h"
#include "program.h"
#include "sleep.h"
#include "stop.h"
#include "timings.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

static const char kProgram[] = "ask";

#ifndef VESKO_VERSION
#define VESKO_VERSION "?"
#endif

// The longest part of a payload that a diagnostic shows.
static const size_t kShownPayload = 200;

// Two copies of the content: the look now and the one before it.
static char contents[2][kMailboxSize];
static char payload[kMailboxSize + 1];

static void print_usage(FILE* stream)
{
    std::fprintf(stream,
                 "usage : %s [-t SECONDES] [--] TETE [QUEUE ...]\n"
                 "        %s -h | --help | --version\n",
                 kProgram, kProgram);
}

static int usage()
{
    print_usage(stderr);
    return kExitBadCommand;
}

// Seconds as digits with an optional fraction ("10", "0.5", ".25", "3.",
// "007"), into milliseconds; digits beyond the thousandth are dropped, and
// leading zeros don't count towards the nine digits of whole seconds. No
// sign, no exponent, no locale: the same text means the same wait
// everywhere. Less than a millisecond is no wait at all and is refused.
static bool parse_seconds(const char* text, long long* ms)
{
    long long whole = 0;
    int digits = 0;
    int significant = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9'; at++, digits++) {
        if (significant > 0 || *at != '0')
            significant++;
        if (significant > 9)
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
    return *ms > 0;
}

// The content as a text up to its first zero byte, that byte included, is
// exactly text.
static bool content_is(const char* content, const char* text, size_t length)
{
    return std::memcmp(content, text, length + 1) == 0;
}

// Whether anybody but this ask holds the mailbox. ask lets go of its own
// hold for the moment of a look, and holds it again when somebody else does,
// which keeps the content; when nobody does, the content is gone with its
// last holder, and box stays closed.
static bool held_by_others(Mailbox* box)
{
    mailbox_close(box);
    if (mailbox_look(kMailboxName, nullptr).state != LookState::kHeld)
        return false;
    return mailbox_open(box, kMailboxName);
}

// What ends a wait early: a stop request, or nobody else holding the mailbox
// at a check (every kHolderCheckMs, at next_check).
enum class WaitEnd { kGoOn, kStopped, kNobody };

static WaitEnd check_wait(Mailbox* box, long long now, long long* next_check)
{
    if (stop_requested())
        return WaitEnd::kStopped;
    if (now < *next_check)
        return WaitEnd::kGoOn;
    *next_check = now + kHolderCheckMs;
    return held_by_others(box) ? WaitEnd::kGoOn : WaitEnd::kNobody;
}

static void warn_wait_end(WaitEnd end)
{
    warn("%s", end == WaitEnd::kStopped ? kAskStopped : kAskNobodyLeft);
}

// Clears the mailbox if it still holds exactly content.
static void clear_if_still(Mailbox* box, const char* content)
{
    if (mailbox_is_open(box) && std::memcmp(box->view, content, kMailboxSize) == 0)
        mailbox_write(box, "");
}

// Drains what an earlier exchange left in the mailbox, before this ask
// posts; the caller holds the mailbox and the exchange lock. An empty
// mailbox is left as it is. A leftover request is waited on until its
// reply is whole, which is then discarded; a whole reply is discarded at
// once; anything else once it has read the same for kSettleMs (a writer
// stopped in the middle, bytes of another program). False, with the
// diagnostic written and the leftover left in place, on a stop request or
// when nobody else holds the mailbox; false too when the deadline comes
// first, the leftover then cleared when this ask waited on it for
// kLeftoverPatienceMs or its whole timeout.
static bool drain_leftover(Mailbox* box, long long deadline, long long timeout_ms)
{
    static char leftover[kMailboxSize];  // the leftover request, once seen
    size_t leftover_length = 0;
    bool have_request = false;
    char* now = contents[0];
    char* before = contents[1];
    ReplyLook reply_before;
    long long started = monotonic_ms();
    long long same_since = started;
    long long next_check = started + kHolderCheckMs;
    bool first = true;
    for (;;) {
        std::memcpy(now, box->view, kMailboxSize);
        if (now[0] == '\0')
            return true;
        long long clock = monotonic_ms();
        ContentDescription content = describe_content(now, kMailboxSize);
        if (content.kind == ContentKind::kRequest) {
            have_request = true;
            leftover_length = content.text_length;
            std::memcpy(leftover, now, kMailboxSize);
        }
        ReplyLook reply = settle_reply(
            before, reply_before, now,
            look_for_reply(now, have_request ? leftover : nullptr, leftover_length));
        if (reply.kind == ReplyKind::kWhole) {
            clear_if_still(box, now);
            continue;
        }
        if (first || std::memcmp(before, now, kMailboxSize) != 0)
            same_since = clock;
        first = false;
        if (content.kind != ContentKind::kRequest && clock - same_since >= kSettleMs) {
            clear_if_still(box, now);
            continue;
        }
        WaitEnd end = check_wait(box, clock, &next_check);
        if (end != WaitEnd::kGoOn) {
            mailbox_close(box);
            warn_wait_end(end);
            return false;
        }
        if (clock >= deadline) {
            // A last look, in case this ask was kept from running while the
            // leftover went.
            std::memcpy(now, box->view, kMailboxSize);
            if (now[0] == '\0')
                return true;
            if (look_for_reply(now, have_request ? leftover : nullptr, leftover_length).kind ==
                ReplyKind::kWhole) {
                clear_if_still(box, now);
                return true;
            }
            long long patience = timeout_ms < kLeftoverPatienceMs ? timeout_ms : kLeftoverPatienceMs;
            bool clear = clock - started >= patience;
            if (clear)
                clear_if_still(box, now);
            mailbox_close(box);
            warn(kAskLeftoverWaits);
            if (clear)
                warn(kAskLeftoverCleared);
            return false;
        }
        char* swap = before;
        before = now;
        now = swap;
        reply_before = reply;
        sleep_look_ms(kLookIntervalMs);
    }
}

// Why no whole reply came in time, in waitreply's words for the same
// cases, the mailbox already closed: nobody else holds it any more, what
// the last look showed, and that the request stays for the next ask.
static void report_timeout(const char* content, const ReplyLook& reply, bool request_left)
{
    if (mailbox_look(kMailboxName, nullptr).state != LookState::kHeld) {
        warn(kTimeoutNobody);
        return;
    }
    if (!warn_no_reply_in(content))
        warn(kAskTimeoutPartial, reply.n);
    if (request_left)
        warn(kAskRequestLeft);
}

// A reply whose status is not "OK": it was this request's all the same.
static void report_other_status(const char* content, size_t length)
{
    char status[4 * kReplyStatusSize + 1];
    escape_bytes(content + kReplyStatusOffset, kReplyStatusSize, status);
    static char shown[4 * kShownPayload + 1];
    bool cut = length > kShownPayload;
    escape_bytes(payload, cut ? kShownPayload : length, shown);
    warn(kAskOtherStatus, status, shown, cut ? kAskPayloadCut : "");
}

enum class ExchangeEnd { kPayload, kFailed };

// Posts the request and waits for its reply; the caller holds the mailbox
// and the exchange lock. A whole "OK" reply's payload goes into payload,
// and the mailbox is cleared; every other end is reported here. A request
// that is still there when ask gives up stays for the next ask to drain.
static ExchangeEnd run_exchange(Mailbox* box, const char* request, long long deadline)
{
    size_t request_length = std::strlen(request);
    mailbox_write(box, request);
    char* before = contents[0];
    char* now = contents[1];
    ReplyLook reply_before;
    long long clock = monotonic_ms();
    long long next_check = clock + kHolderCheckMs;
    for (;;) {
        std::memcpy(now, box->view, kMailboxSize);
        clock = monotonic_ms();
        ReplyLook reply = settle_reply(before, reply_before, now,
                                      look_for_reply(now, request, request_length));
        if (reply.kind == ReplyKind::kWhole) {
            size_t length = reply_payload(now, kMailboxSize, reply.n, payload);
            mailbox_write(box, "");
            if (reply.ok)
                return ExchangeEnd::kPayload;
            report_other_status(now, length);
            return ExchangeEnd::kFailed;
        }
        bool own = content_is(now, request, request_length);
        // Neither this request nor a reply: another program took it (an
        // empty mailbox) or wrote another request over it. Other bytes may
        // be a reply's writer passing through, and are waited on.
        if (!own && reply.kind == ReplyKind::kNone &&
            (now[0] == '\0' || describe_content(now, kMailboxSize).kind == ContentKind::kRequest)) {
            // The content may be gone with its last holder.
            if (!held_by_others(box)) {
                warn(kAskNobodyLeft);
                return ExchangeEnd::kFailed;
            }
            mailbox_close(box);
            warn("%s", now[0] == '\0' ? kAskRequestTaken : kAskRequestReplaced);
            return ExchangeEnd::kFailed;
        }
        WaitEnd end = check_wait(box, clock, &next_check);
        if (end == WaitEnd::kNobody) {
            warn(kAskNobodyLeft);
            return ExchangeEnd::kFailed;
        }
        if (end == WaitEnd::kStopped || clock >= deadline) {
            mailbox_close(box);
            if (end == WaitEnd::kStopped) {
                warn(kAskStopped);
                if (own)
                    warn(kAskRequestLeft);
            } else {
                report_timeout(now, reply, own);
            }
            return ExchangeEnd::kFailed;
        }
        char* swap = before;
        before = now;
        now = swap;
        reply_before = reply;
        sleep_look_ms(kLookIntervalMs);
    }
}

// Takes the exchange lock and the mailbox, in that order: asks that wait in
// the queue don't hold the mailbox, so that a look after the wait still
// tells whether the answering application holds it. False, with the
// diagnostic written and nothing held, when the exchange can't start.
static bool start_exchange(Mailbox* box, ExchangeLock* lock, long long deadline)
{
    for (;;) {
        LockResult taken = exchange_lock_take(lock, kMailboxName, deadline, stop_requested);
        if (taken != LockResult::kTaken) {
            mailbox_close(box);
            warn("%s", taken == LockResult::kNoMailbox  ? kAskNobody
                 : taken == LockResult::kTimedOut ? kAskLockBusy
                 : taken == LockResult::kStopped  ? kAskStopped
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
    static const struct option kLongOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int flag;
    while ((flag = getopt_long(argc, argv, "+t:h", kLongOptions, nullptr)) != -1) {
        if (flag == 't' && parse_seconds(optarg, &timeout_ms))
            continue;
        if (flag == 'h') {
            print_usage(stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitFailed;
        }
        if (flag == 'V') {
            std::printf("%s (vesko) %s\n", kProgram, VESKO_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitFailed;
        }
        if (flag == 't')
            warn(kAskBadTimeout, shown_text(optarg, kShownArgument));
        return usage();
    }
    if (optind >= argc)
        return usage();

    char request[kRequestBufferSize];
    if (!build_request(argv + optind, argc - optind, request)) {
        warn(kRequestTooLong, kMaxBodyLength);
        return kExitBadCommand;
    }

    catch_stop_requests();
    long long deadline = monotonic_ms() + timeout_ms;
    MailboxLook look = mailbox_look(kMailboxName, nullptr);
    if (look.state != LookState::kHeld) {
        warn("%s", look.state == LookState::kNobody ? kAskNobody : kCantOpenMailbox);
        return kExitFailed;
    }
    Mailbox box;
    ExchangeLock lock;
    if (!start_exchange(&box, &lock, deadline))
        return kExitFailed;
    ExchangeEnd end = ExchangeEnd::kFailed;
    if (drain_leftover(&box, deadline, timeout_ms)) {
        // Too little time left to post and look for a reply even once:
        // a request posted now would only be left behind.
        if (deadline - monotonic_ms() < kLookIntervalMs)
            warn(kAskLockTooLate);
        else
            end = run_exchange(&box, request, deadline);
    }
    // The exchange is over before the payload is written, however long that
    // takes. The mailbox goes first: the next ask, once it has the lock,
    // then sees whether anybody but this one still holds it.
    mailbox_close(&box);
    exchange_lock_release(&lock);
    if (end != ExchangeEnd::kPayload)
        return kExitFailed;
    if (!write_standard_output_until(payload, stop_requested)) {
        warn(kCantWriteReply);
        return kExitFailed;
    }
    return kExitDone;
}
