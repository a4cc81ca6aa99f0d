// ask's exchange lock: one exchange at a time on a mailbox, among the asks
// of one user. An ask takes it before it posts its request and keeps it
// until its exchange is over, so that concurrent asks queue and each gets
// its own reply. The lock dies with its process: a killed ask never blocks
// the next one. sendreq, waitreply and the library ignore it.
//
// - Linux: an exclusive open-file-description lock on byte kExchangeByte of
//   the mailbox's object (mailbox_unix.h), a byte the backend never locks.
//   The lock is on the object, not on its name: exchange_lock_covers tells
//   whether it is on the one an ask holds.
// - Windows: the named mutex "<mailbox name>:exchange" (a mutex can't take
//   the mapping's own name: the named objects of a session share one
//   namespace). An abandoned mutex, whose owner ended without releasing it,
//   counts as taken.
#ifndef VESKO_EXCHANGE_LOCK_H
#define VESKO_EXCHANGE_LOCK_H

// What names the Windows lock: the mailbox's name and this suffix.
constexpr char kExchangeLockSuffix[] = ":exchange";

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
    kFailed,     // the platform refused: a foreign object under the name...
};

// A monotonic clock in milliseconds, the one deadlines are counted in.
long long exchange_clock_ms();

// Takes the lock of the named mailbox, waiting for it until deadline
// (exchange_clock_ms) and while stop_requested() is false; it looks at both
// at least every 20 ms. A deadline already past still takes a free lock.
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
    kNone,        // no ask exchange on the mailbox
    kInProgress,  // an ask holds the lock (Windows: or waits for it)
    kUnknown,     // the platform did not say
};

// Whether an ask exchange is in progress, without taking the lock nor
// holding the mailbox. Linux: F_OFD_GETLK on the exchange byte. Windows:
// whether the mutex exists, which it does while some ask holds or waits for
// it (and for the moment in which an ask starts or ends).
ExchangeState exchange_state(const char* name);

#endif
