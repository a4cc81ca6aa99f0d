// The Linux backend's registry: the list of every object this process
// holds or is opening or closing, the list lock, cancellation held off
// around every open and close, and the fork hand-off, which works on the
// list. The process-wide state below is this room's alone
// (mailbox_unix.h); the one exception, unloading, is open_close.cpp's.
#ifndef _WIN32

#include "decimal.h"
#include "fork_hooks.h"
#include "mailbox_unix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Guards the list, the descriptors and mappings of its objects, and the
// Mailbox records that hand them out. Taken through lock_list only, for a
// few calls that never wait.
static HeldObject* held_objects = nullptr;
static pthread_once_t fork_handlers_once = PTHREAD_ONCE_INIT;
// The list lock itself: the thread that has it, or 0 (no thread's pthread_t
// is 0). It is taken by storing the taker's id in one atomic step and let go
// by storing 0, so that at every instruction, also to a signal handler that
// interrupts its thread anywhere, whether this thread has the lock is known.
static pthread_t list_owner = 0;
// How a thread waits for the lock: list_waiters counts the threads about to
// sleep, and every release that finds one bumps list_releases, the futex
// word they sleep on.
static unsigned list_waiters = 0;
static uint32_t list_releases = 0;
// Whether prepare_fork took the lock, and the forking thread's cancellation
// state, for the fork's return.
static bool fork_locked = false;

static HeldObject* held_object(const Mailbox* box)
{
    return static_cast<HeldObject*>(box->handle);
}

// The unload code runs in exit, which a signal handler of the host may call
// while its thread is inside one of the short steps under the list lock:
// that step never resumes, so the unload goes on without the lock, on a list
// that each step keeps consistent at every store. Any other thread that has
// the lock lets it go within a few calls. True when the lock was taken;
// unlock_list is given that result. A futex rather than a pthread mutex,
// whose owner a thread interrupted between taking it and noting that it did
// could not tell.
bool lock_list()
{
    pthread_t self = pthread_self();
    for (;;) {
        pthread_t owner = 0;
        if (__atomic_compare_exchange_n(&list_owner, &owner, self, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED))
            return true;
        if (pthread_equal(owner, self))
            return false;
        // The owner's release bumps list_releases when it sees a waiter; a
        // release before the count went up is seen by the load of the owner
        // after it.
        uint32_t releases = __atomic_load_n(&list_releases, __ATOMIC_SEQ_CST);
        __atomic_fetch_add(&list_waiters, 1, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&list_owner, __ATOMIC_SEQ_CST) != 0)
            syscall(SYS_futex, &list_releases, FUTEX_WAIT_PRIVATE, releases, nullptr, nullptr, 0);
        __atomic_fetch_sub(&list_waiters, 1, __ATOMIC_SEQ_CST);
    }
}

void unlock_list(bool locked)
{
    if (!locked)
        return;
    __atomic_store_n(&list_owner, static_cast<pthread_t>(0), __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&list_waiters, __ATOMIC_SEQ_CST) != 0) {
        __atomic_fetch_add(&list_releases, 1, __ATOMIC_SEQ_CST);
        syscall(SYS_futex, &list_releases, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
}

// The C library's cancellation signal: the first of the real-time signals,
// which glibc keeps for itself (and which its sigaddset refuses).
constexpr int kCancelSignal = 32;

// Every open and close runs between these two: a cancellation request waits
// for the end of the call, deferred or asynchronous. Disabling cancellation
// is not enough for an asynchronous one: the C library acts on the signal
// that carries it whenever the thread's type is asynchronous, and its
// cancellation points (close, nanosleep...) make the type asynchronous for
// the time of their system call even where cancellation is disabled. So the
// signal is blocked too, with the system call itself, since the C library's
// own sigprocmask leaves it out: a request that comes meanwhile waits, and
// acts once the mask is restored. A thread cancelled before that holds
// nothing yet.
CancelState hold_off_cancellation()
{
    CancelState previous;
    uint64_t cancel_signal = uint64_t{1} << (kCancelSignal - 1);
    previous.mask = 0;
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &cancel_signal, &previous.mask, sizeof cancel_signal);
    previous.state = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous.state);
    return previous;
}

void restore_cancellation(const CancelState& previous)
{
    int ignored;
    pthread_setcancelstate(previous.state, &ignored);
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous.mask, nullptr, sizeof previous.mask);
}

void take_off_list(const HeldObject* held)
{
    for (HeldObject** link = &held_objects; *link != nullptr; link = &(*link)->next) {
        if (*link == held) {
            *link = held->next;
            return;
        }
    }
}

// The open one of the list that box hands out, or null: a copy of a mailbox
// that was closed through another copy is forgotten, not released twice.
// Called with the list locked.
HeldObject* listed_open(const Mailbox* box)
{
    for (HeldObject* held = held_objects; held != nullptr; held = held->next) {
        if (held == held_object(box) && held->state == HoldState::kOpen)
            return held;
    }
    return nullptr;
}


// The unload looks for what an open or a close of its own thread left
// taken (release_interrupted_call).
HeldObject* take_unfinished(pthread_t worker)
{
    bool locked = lock_list();
    HeldObject* found = held_objects;
    while (found != nullptr &&
           (found->state == HoldState::kOpen || !pthread_equal(found->worker, worker)))
        found = found->next;
    if (found != nullptr)
        take_off_list(found);
    unlock_list(locked);
    return found;
}

// The fork hand-off. A child shares its parent's open file descriptions, and
// with them the locks: without a description of its own, the first of the
// two to close would find no other holder and discard the content under the
// other's mapping, or leave the gate taken by a description that still
// lives. The inherited mapping refers to the parent's description too. So
// before fork returns, every open held object gets a second description of
// the same object with a hold of its own, and a mapping through it: the
// child moves that mapping over its view (same object, same bytes) and keeps
// the new description in place of its copy of the parent's; the parent drops
// its copies of both. The list lock is held from the prepare to the return,
// so the child inherits every mailbox either open or closed: what an open or
// a close of another thread was working on is dropped from the child, whose
// copy of that thread never runs.

// A new description of the held object with a shared hold, or -1.
// /proc/self/fd reopens the very object even when its name is gone; without
// /proc the name is used while it still names that object.
static int reopen_held(const HeldObject* held)
{
    static constexpr char kFdDirectory[] = "/proc/self/fd/";
    char self[sizeof kFdDirectory + kDecimalDigits];
    std::memcpy(self, kFdDirectory, sizeof kFdDirectory - 1);
    *put_decimal(self + sizeof kFdDirectory - 1, static_cast<unsigned long>(held->fd)) = '\0';
    int fd = above_standard_streams(open(self, O_RDWR | O_CLOEXEC));
    if (fd < 0) {
        fd = above_standard_streams(shm_open(held->name, O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
        struct stat found;
        if (fd >= 0 && (fstat(fd, &found) != 0 || found.st_dev != held->device ||
                        found.st_ino != held->inode)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd >= 0 && !mailbox_lock_byte(fd, kHolderByte, F_RDLCK)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

static void drop_handoff(HeldObject* held)
{
    if (held->handoff_view != MAP_FAILED)
        munmap(held->handoff_view, kMailboxSize);
    if (held->handoff_fd >= 0)
        close(held->handoff_fd);
    held->handoff_fd = -1;
    held->handoff_view = MAP_FAILED;
}

// The forking thread's cancellation state, held off from the prepare to the
// return so that no cancellation leaves the list lock taken meanwhile.
static CancelState fork_cancellation;

static void prepare_fork()
{
    CancelState cancellation = hold_off_cancellation();
    fork_locked = lock_list();
    fork_cancellation = cancellation;
    for (HeldObject* held = held_objects; held != nullptr; held = held->next) {
        if (held->state != HoldState::kOpen)
            continue;
        if (!held->lost && !has_its_object(held))
            held->lost = true;
        held->handoff_fd = held->borrowed || held->lost ? -1 : reopen_held(held);
        held->handoff_view = held->handoff_fd < 0
                                 ? MAP_FAILED
                                 : mmap(nullptr, kMailboxSize, PROT_READ | PROT_WRITE,
                                        MAP_SHARED, held->handoff_fd, 0);
        if (held->handoff_view == MAP_FAILED)
            drop_handoff(held);
    }
}

static void after_fork_in_parent()
{
    for (HeldObject* held = held_objects; held != nullptr; held = held->next)
        drop_handoff(held);
    CancelState cancellation = fork_cancellation;
    unlock_list(fork_locked);
    restore_cancellation(cancellation);
}

// mremap replaces the view in one step, so the content never leaves its
// address; when it fails the old mapping stays. Closing the child's copy of
// the parent's description leaves the parent's hold alone: the description
// lives on in the parent. Where the hand-off failed, the child keeps the
// mapping but never touches the parent's locks.
static void after_fork_in_child()
{
    for (HeldObject** link = &held_objects; *link != nullptr;) {
        HeldObject* held = *link;
        if (held->state != HoldState::kOpen) {
            if (held->view != nullptr)
                munmap(held->view, kMailboxSize);
            if (held->fd >= 0 && !held->lost)
                close(held->fd);
            *link = held->next;
            std::free(held);
            continue;
        }
        if (held->handoff_fd >= 0 &&
            mremap(held->handoff_view, kMailboxSize, kMailboxSize, MREMAP_MAYMOVE | MREMAP_FIXED,
                   held->view) != MAP_FAILED) {
            close(held->fd);
            held->fd = held->handoff_fd;
            held->handoff_fd = -1;
            held->handoff_view = MAP_FAILED;
        } else {
            held->borrowed = held->borrowed || !held->lost;
            drop_handoff(held);
        }
        link = &held->next;
    }
    // The parent's other threads, some perhaps counted as waiting for the
    // lock, are not in the child.
    list_waiters = 0;
    CancelState cancellation = fork_cancellation;
    unlock_list(fork_locked);
    restore_cancellation(cancellation);
}

// The handlers run from code that stays mapped when the library is unloaded
// (fork_hooks.h), until mailbox_finish_unload removes them.
static void register_fork_handlers()
{
    if (!vesko_fork_hooks_add(prepare_fork, after_fork_in_parent, after_fork_in_child))
        pthread_atfork(prepare_fork, after_fork_in_parent, after_fork_in_child);
}

// The handlers stay until both slots are released, so that a fork during the
// unload hands the child every mailbox open or closed; a fork that is
// running them now is waited for.
void mailbox_finish_unload()
{
    vesko_fork_hooks_remove(prepare_fork);
}

// Registers the fork handlers with the first record.
HeldObject* start_opening(const char* name)
{
    // calloc, not new: the programs and the library stay free of the C++
    // runtime.
    HeldObject* held = static_cast<HeldObject*>(std::calloc(1, sizeof(HeldObject)));
    if (held == nullptr)
        return nullptr;
    if (!mailbox_object_name(name, held->name, sizeof held->name)) {
        std::free(held);
        return nullptr;
    }
    pthread_once(&fork_handlers_once, register_fork_handlers);
    held->state = HoldState::kOpening;
    held->worker = pthread_self();
    held->fd = -1;
    held->handoff_fd = -1;
    held->handoff_view = MAP_FAILED;
    bool locked = lock_list();
    held->next = held_objects;
    held_objects = held;
    unlock_list(locked);
    return held;
}

#endif
