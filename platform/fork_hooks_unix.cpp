// The fork hooks (fork_hooks.h): compiled into libvesko-fork.so, and into the
// platform layer that the programs link.
#ifndef _WIN32

#include "fork_hooks.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// One place for each copy of the library loaded at once. Copies from
// different folders share this object (the dynamic loader knows it by its
// name), so there may be more than one, but rarely more than two.
constexpr int kForkHookPlaces = 8;

// A place is taken while its prepare handler is not null.
struct ForkHookPlace {
    ForkHandler prepare;
    ForkHandler parent;
    ForkHandler child;
};

ForkHookPlace places[kForkHookPlaces];

pthread_once_t own_handlers_once = PTHREAD_ONCE_INIT;
bool own_handlers_registered = false;

// The lock over the places: the kernel's id of the thread that has it, or
// 0, with kSomeoneWaits set while a thread sleeps on it (thread ids stay
// below 2^30). It is taken by storing the taker's id in one atomic step and
// let go by storing 0, so that at every instruction, also to a signal
// handler that interrupts its thread anywhere, whether this thread has it
// is known.
constexpr uint32_t kSomeoneWaits = 0x80000000u;
uint32_t lock_word = 0;
// Whether the fork's prepare took the lock, for the fork's return.
bool fork_locked = false;

// True when the lock was taken, false when this thread already had it;
// unlock_hooks is given that answer.
bool lock_hooks()
{
    uint32_t self = static_cast<uint32_t>(syscall(SYS_gettid));
    // A thread that slept takes the lock with the mark set, since others may
    // still sleep: the release after it wakes the next one.
    uint32_t taken = self;
    for (;;) {
        uint32_t word = 0;
        if (__atomic_compare_exchange_n(&lock_word, &word, taken, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED))
            return true;
        if ((word & ~kSomeoneWaits) == self)
            return false;
        if ((word & kSomeoneWaits) == 0 &&
            !__atomic_compare_exchange_n(&lock_word, &word, word | kSomeoneWaits, false,
                                         __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            continue;
        syscall(SYS_futex, &lock_word, FUTEX_WAIT_PRIVATE, word | kSomeoneWaits, nullptr, nullptr,
                0);
        taken = self | kSomeoneWaits;
    }
}

void unlock_hooks(bool locked)
{
    if (locked && (__atomic_exchange_n(&lock_word, 0u, __ATOMIC_RELEASE) & kSomeoneWaits) != 0)
        syscall(SYS_futex, &lock_word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

ForkHandler handler_of(ForkHandler const* handler)
{
    return __atomic_load_n(handler, __ATOMIC_ACQUIRE);
}

// The lock is held from the prepare to the return, in the parent and in the
// child, whose copy of it the forking thread's copy lets go.
void prepare_fork_hooks()
{
    fork_locked = lock_hooks();
    for (int place = kForkHookPlaces - 1; place >= 0; place--)
        if (ForkHandler prepare = handler_of(&places[place].prepare))
            prepare();
}

void parent_fork_hooks()
{
    for (const ForkHookPlace& place : places)
        if (handler_of(&place.prepare) != nullptr && place.parent != nullptr)
            place.parent();
    unlock_hooks(fork_locked);
}

void child_fork_hooks()
{
    for (const ForkHookPlace& place : places)
        if (handler_of(&place.prepare) != nullptr && place.child != nullptr)
            place.child();
    unlock_hooks(fork_locked);
}

void register_own_handlers()
{
    own_handlers_registered =
        pthread_atfork(prepare_fork_hooks, parent_fork_hooks, child_fork_hooks) == 0;
}

}  // namespace

extern "C" {

bool vesko_fork_hooks_add(ForkHandler prepare, ForkHandler parent, ForkHandler child)
{
    pthread_once(&own_handlers_once, register_own_handlers);
    if (!own_handlers_registered || prepare == nullptr)
        return false;
    bool locked = lock_hooks();
    bool added = false;
    for (ForkHookPlace& place : places) {
        if (place.prepare == nullptr) {
            place.parent = parent;
            place.child = child;
            __atomic_store_n(&place.prepare, prepare, __ATOMIC_RELEASE);
            added = true;
            break;
        }
    }
    unlock_hooks(locked);
    return added;
}

void vesko_fork_hooks_remove(ForkHandler prepare)
{
    if (prepare == nullptr)
        return;
    bool locked = lock_hooks();
    for (ForkHookPlace& place : places) {
        if (place.prepare == prepare) {
            __atomic_store_n(&place.prepare, static_cast<ForkHandler>(nullptr), __ATOMIC_RELEASE);
            place.parent = nullptr;
            place.child = nullptr;
        }
    }
    unlock_hooks(locked);
}
}

#endif
