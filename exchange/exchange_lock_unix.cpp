// ask's exchange lock on Linux: an exclusive open-file-description lock on
// the mailbox object's byte kExchangeByte, through a description of its own
// (exchange_lock.h), and a queue in front of it that serves the asks in the
// order they came. The kernel drops every lock with its description, so with
// the process however it ends.
//
// The queue is made of tickets: exclusive locks on single bytes of the range
// kExchangeQueueStart.., one for each waiting ask (exchange_lock.h). An ask
// takes the byte after the highest ticket held, and keeps it only if no
// higher one appeared meanwhile, so that every ticket held was taken before
// its own. It waits until no ticket below its own is held, then waits for
// the exchange byte and drops its ticket once it has that byte: at any time
// at most one ask waits for the byte itself, so the kernel's order of
// waking never decides who goes first, and a wait that a signal interrupts
// keeps its place. An ask that dies drops its ticket, and the one behind it
// moves up. The queue starts again from its first byte whenever it empties.
//
// The waits block in F_OFD_SETLKW. An interval timer's SIGALRM interrupts
// them at least every kWaitSliceMs, so that the deadline and a stop request
// caught by a handler that does not restart calls (stop.h) are seen
// in time; the stop signal itself interrupts the wait at once.
//
// The object is opened, checked and locked through the backend's own calls
// (mailbox_object.h), so that the lock trusts what an open trusts.
#ifndef _WIN32

#include "clock.h"
#include "exchange_lock.h"
#include "mailbox_object.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// The longest a wait stays blocked before it looks at the deadline and the
// stop request again.
static const long long kWaitSliceMs = 20;

// Another description's exclusive lock in [start, start + length), length 0
// meaning up to the end of every file: true and its first byte in *at. False
// when there is none, or, with *failed set, when the kernel refused to say.
static bool held_by_another(int fd, off_t start, off_t length, off_t* at, bool* failed)
{
    struct flock probe;
    if (!mailbox_object_probe(fd, F_RDLCK, start, length, &probe)) {
        *failed = true;
        return false;
    }
    if (probe.l_type == F_UNLCK)
        return false;
    *at = probe.l_start > start ? probe.l_start : start;
    return true;
}

// The highest ticket that another description holds, or -1 for an empty
// queue; false when the kernel refused to say. A binary search: every
// probe asks whether any ticket lies at or above a byte.
static bool highest_ticket(int fd, off_t* highest)
{
    const off_t end = kExchangeQueueStart + kExchangeQueueLength;
    bool failed = false;
    off_t low;
    if (!held_by_another(fd, kExchangeQueueStart, kExchangeQueueLength, &low, &failed)) {
        *highest = -1;
        return !failed;
    }
    off_t high = end;  // no ticket at or above it
    while (high - low > 1) {
        off_t middle = low + (high - low) / 2;
        off_t at;
        if (held_by_another(fd, middle, end - middle, &at, &failed))
            low = at;
        else if (failed)
            return false;
        else
            high = middle;
    }
    *highest = low;
    return true;
}

// SIGALRM only interrupts the waits: its handler does nothing, and is set
// without SA_RESTART.
static void on_wait_slice(int) {}

// The timer that bounds the blocking waits, with what it replaced.
struct WaitTimer {
    struct sigaction previous_action;
    sigset_t previous_mask;
};

static void start_wait_timer(WaitTimer* timer)
{
    struct sigaction action = {};
    action.sa_handler = on_wait_slice;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &timer->previous_action);
    // A caller's blocked SIGALRM would leave the waits unbounded.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm, &timer->previous_mask);
}

// Fires after first_ms, then every kWaitSliceMs, so that a wait entered just
// after a firing is still interrupted.
static void arm_wait_timer(long long first_ms)
{
    struct itimerval interval = {};
    interval.it_value.tv_sec = static_cast<time_t>(first_ms / 1000);
    interval.it_value.tv_usec = static_cast<suseconds_t>(first_ms % 1000 * 1000);
    interval.it_interval.tv_usec = static_cast<suseconds_t>(kWaitSliceMs * 1000);
    setitimer(ITIMER_REAL, &interval, nullptr);
}

// The timer is stopped before the handler goes: a SIGALRM still pending then
// finds the handler that ignores it.
static void stop_wait_timer(WaitTimer* timer)
{
    struct itimerval stopped = {};
    setitimer(ITIMER_REAL, &stopped, nullptr);
    sigprocmask(SIG_SETMASK, &timer->previous_mask, nullptr);
    sigaction(SIGALRM, &timer->previous_action, nullptr);
}

// Why a wait ended without its lock, or kTaken. A wait first tries without
// blocking, so that a deadline already past still takes a free lock.
static LockResult wait_for_lock(int fd, short type, off_t start, off_t length,
                                long long deadline, bool (*stop_requested)())
{
    if (mailbox_object_lock(fd, type, start, length, false))
        return LockResult::kTaken;
    if (errno != EAGAIN && errno != EACCES)
        return LockResult::kFailed;
    for (;;) {
        if (stop_requested())
            return LockResult::kStopped;
        long long left = deadline - monotonic_ms();
        if (left <= 0)
            return LockResult::kTimedOut;
        arm_wait_timer(left < kWaitSliceMs ? left : kWaitSliceMs);
        if (mailbox_object_lock(fd, type, start, length, true))
            return LockResult::kTaken;
        if (errno != EINTR)
            return LockResult::kFailed;
    }
}

// Takes a ticket behind every ticket held: the byte after the highest, kept
// only while no higher one is held once it is taken. Another ask may take the
// same byte or a higher one first; this one then tries again behind it.
static LockResult take_ticket(int fd, off_t* ticket, long long deadline,
                              bool (*stop_requested)())
{
    for (;;) {
        off_t highest;
        if (!highest_ticket(fd, &highest))
            return LockResult::kFailed;
        off_t mine = highest < 0 ? kExchangeQueueStart : highest + 1;
        if (mine >= kExchangeQueueStart + kExchangeQueueLength) {
            errno = ENOLCK;
            return LockResult::kFailed;
        }
        if (mailbox_object_lock(fd, F_WRLCK, mine, 1, false)) {
            off_t above;
            bool failed = false;
            if (!held_by_another(fd, mine + 1, 0, &above, &failed) && !failed) {
                *ticket = mine;
                return LockResult::kTaken;
            }
            mailbox_object_lock(fd, F_UNLCK, mine, 1, false);
            if (failed)
                return LockResult::kFailed;
        } else if (errno != EAGAIN && errno != EACCES) {
            return LockResult::kFailed;
        }
        if (stop_requested())
            return LockResult::kStopped;
        if (monotonic_ms() >= deadline)
            return LockResult::kTimedOut;
    }
}

// The ticket, then the turn (a shared lock on every byte below the ticket,
// granted once no ticket there is held, and dropped at once), then the
// exchange byte; the ticket goes once the byte is held.
static LockResult queue_for_lock(int fd, long long deadline, bool (*stop_requested)())
{
    off_t ticket;
    LockResult result = take_ticket(fd, &ticket, deadline, stop_requested);
    if (result != LockResult::kTaken)
        return result;
    if (ticket > kExchangeQueueStart) {
        off_t below = ticket - kExchangeQueueStart;
        result = wait_for_lock(fd, F_RDLCK, kExchangeQueueStart, below, deadline, stop_requested);
        if (result == LockResult::kTaken)
            mailbox_object_lock(fd, F_UNLCK, kExchangeQueueStart, below, false);
    }
    if (result == LockResult::kTaken)
        result = wait_for_lock(fd, F_WRLCK, kExchangeByte, 1, deadline, stop_requested);
    mailbox_object_lock(fd, F_UNLCK, ticket, 1, false);
    return result;
}

LockResult exchange_lock_take(ExchangeLock* lock, const char* name, long long deadline,
                              bool (*stop_requested)())
{
    lock->fd = mailbox_object_open(name, O_RDWR);
    if (lock->fd < 0)
        return errno == ENOENT ? LockResult::kNoMailbox : LockResult::kFailed;
    // A process's record lock on the exchange byte is no ask's (asks take
    // open-file-description locks only): fail at once rather than wait for
    // a holder that has no exchange to end.
    struct flock probe;
    if (mailbox_object_probe(lock->fd, F_WRLCK, kExchangeByte, 1, &probe) &&
        probe.l_type != F_UNLCK && probe.l_pid > 0) {
        close(lock->fd);
        lock->fd = -1;
        return LockResult::kFailed;
    }
    // The free lock of an empty queue needs neither ticket nor timer.
    off_t highest;
    if (highest_ticket(lock->fd, &highest) && highest < 0 &&
        mailbox_object_lock(lock->fd, F_WRLCK, kExchangeByte, 1, false))
        return LockResult::kTaken;
    WaitTimer timer;
    start_wait_timer(&timer);
    LockResult result = queue_for_lock(lock->fd, deadline, stop_requested);
    stop_wait_timer(&timer);
    if (result != LockResult::kTaken) {
        close(lock->fd);
        lock->fd = -1;
    }
    return result;
}

bool exchange_lock_covers(const ExchangeLock* lock, const char* name)
{
    return mailbox_object_is_named(lock->fd, name);
}

// Closing the description drops its lock.
void exchange_lock_release(ExchangeLock* lock)
{
    if (lock->fd >= 0)
        close(lock->fd);
    lock->fd = -1;
}

// F_OFD_GETLK tells who holds the exchange byte: an open-file description
// (l_pid -1), as an ask does, or a process through a classic record lock,
// which no ask ever takes.
ExchangeState exchange_state(const char* name, ExchangeLockHolder* holder)
{
    int fd = mailbox_object_open(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return ExchangeState::kNone;
        return errno == EPERM ? ExchangeState::kUnusable : ExchangeState::kUnknown;
    }
    struct flock probe;
    ExchangeState state = ExchangeState::kUnknown;
    if (!mailbox_object_probe(fd, F_WRLCK, kExchangeByte, 1, &probe))
        state = ExchangeState::kUnknown;
    else if (probe.l_type == F_UNLCK)
        state = ExchangeState::kNone;
    else if (probe.l_pid > 0) {
        state = ExchangeState::kForeign;
        if (holder != nullptr) {
            holder->kind = ForeignLockKind::kRecordLock;
            holder->pid = probe.l_pid;
        }
    } else {
        state = ExchangeState::kInProgress;
    }
    close(fd);
    return state;
}

#endif
