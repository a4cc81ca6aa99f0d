// ask's exchange lock: one exchange at a time on a mailbox, among the asks
// of one user. An ask takes it before it posts its request and keeps it
// until its exchange is over, so that concurrent asks queue and each gets
// its own reply. The waiting asks are served in the order they came. The
// lock dies with its process: a killed ask never blocks the next one, and
// one killed while it waits leaves the queue. sendreq, waitreply and the
// library ignore it.
//
// - Linux: an exclusive open-file-description lock on byte kExchangeByte of
//   the mailbox's object, a byte the backend never locks (mailbox_object.h),
//   and a queue of tickets in front of it (exchange_lock_unix.cpp). The lock
//   is on the object, not on its name: exchange_lock_covers tells whether it
//   is on the one an ask holds.
// - Windows: the named mutex "<mailbox name>:exchange" (a mutex can't take
//   the mapping's own name: the named objects of a session share one
//   namespace), whose own queue of waiters keeps the order. It is opened
//   for synchronising and releasing only, and made with an access list that
//   lets every process of the user in, elevated or not. An abandoned mutex,
//   whose owner ended without releasing it, counts as taken.
#ifndef VESKO_EXCHANGE_LOCK_H
#define VESKO_EXCHANGE_LOCK_H

// What names the Windows lock: the mailbox's name and this suffix.
constexpr char kExchangeLockSuffix[] = ":exchange";

#ifndef _WIN32
#include "mailbox_object.h"

// The Linux lock: an exclusive lock on this byte of the mailbox's object,
// held for the whole of one exchange; the first byte that the backend
// leaves free.
constexpr off_t kExchangeByte = kFirstFreeByte;
// The queue in front of it: one exclusive lock on one byte of this range
// for each ask that waits for its turn. It lies far beyond the object's
// content, where nobody else locks.
constexpr off_t kExchangeQueueStart = off_t(1) << 32;
constexpr off_t kExchangeQueueLength = off_t(1) << 48;
#endif

// A taken lock, or nothing. Each backend uses its own field.
struct ExchangeLock {
    int fd = -1;            // Linux: a description of the mailbox's object
    void* mutex = nullptr;  // Windows: the mutex's handle
};

enum class LockResult {
    kTaken,
    kTimedOut,   // another exchange still held it at the deadline
    kStopped,    // stop_requested said so while waiting
    kNoMailbox,  // Linux: no object under the name, so nobody holds the mailbox
    kFailed,     // the platform refused: a foreign object under the name, an
                 // access list that keeps this process out, a lock held by
                 // something that is not an ask...
};

// Takes the lock of the named mailbox, waiting for it in the queue until
// deadline (monotonic_ms of clock.h) and while stop_requested() is false. A
// deadline already past still takes a free lock. stop_requested is asked
// whenever the wait wakes: at once on a stop request that catch_stop_requests
// caught (stop.h), at the latest every 20 ms on Linux. Linux: while it
// waits it uses SIGALRM and the real-time interval timer, and gives back the
// handler and signal mask it found.
LockResult exchange_lock_take(ExchangeLock* lock, const char* name, long long deadline,
                              bool (*stop_requested)());

// True when the lock is on the object that the named mailbox is now; always
// true on Windows. Asked once the caller holds the mailbox, whose object then
// keeps its name: a lock taken on an object whose last holder removed it
// meanwhile excludes nobody, and must be taken again.
bool exchange_lock_covers(const ExchangeLock* lock, const char* name);

// Releases a taken lock; releasing nothing does nothing.
void exchange_lock_release(ExchangeLock* lock);

enum class ExchangeState {
    kNone,        // no ask exchange on the mailbox: an ask takes the lock at once
    kInProgress,  // an ask holds the lock
    kUnusable,    // the lock is there but an ask may not use it (access refused)
    kForeign,     // something that is not an ask's holds the lock or its name
    kUnknown,     // the platform did not say
};

// What holds the lock or its name when the state is kForeign.
enum class ForeignLockKind {
    kRecordLock,  // Linux: a process's classic record lock on the exchange byte
    kEvent,       // Windows: an object of another type under the mutex's name
    kMapping,
    kSemaphore,
    kTimer,
    kOther,
};

struct ExchangeLockHolder {
    ForeignLockKind kind = ForeignLockKind::kOther;
    long pid = 0;  // kRecordLock: the process that holds it
};

// Whether an ask exchange is in progress, as an ask would meet the lock,
// without taking it nor holding the mailbox. holder, when given, says what
// holds it in the state kForeign. Linux: F_OFD_GETLK on the exchange byte.
// Windows: the mutex opened as an ask opens it, and asked whether somebody
// owns it.
ExchangeState exchange_state(const char* name, ExchangeLockHolder* holder = nullptr);

#endif
