// The mailbox on Linux: a POSIX shared-memory object per user and name.
//
// Windows gives every user session its own namespace for named objects, and
// a mapping lives exactly as long as some process holds it. Both are rebuilt
// here (the rules are in mailbox_unix.h):
//
// - The object's name carries the user's id ("/vesko-<uid>-<name>"), and an
//   object is only used when it is a regular file of this user's own, open to
//   nobody else, and exactly kMailboxSize bytes long once it is held. Another
//   user may block a name by creating it first, but never reads or writes
//   this user's mailbox. The object an open creates gets the mode 0600 from
//   fchmod, whatever the process's umask; one of the user's own that a
//   umask left unusable gets it from the next open.
//
// - Holders are counted by the kernel through open-file-description locks:
//   every holder keeps a shared lock on byte kHolderByte for as long as its
//   descriptor is open, which also covers a holder killed without closing.
//   An open first takes the exclusive lock on kGateByte, so that opens and
//   closes are checked one at a time, then tries to turn its shared hold into
//   an exclusive one. That succeeds only when nobody else holds the mailbox:
//   the content is then stale or new, and is discarded by truncating the
//   object to zero and back before the hold is turned shared again. Nobody
//   has the object mapped at that moment, so the truncation can never fault
//   another process's view. The last holder's close removes the name, so
//   that no object outlives its mailbox, and so does an open that fails
//   without finding another holder. "Still this mailbox" is decided under
//   the gate by comparing the descriptor's object (device and inode) with the
//   object that the name refers to: an open that meanwhile opened a removed
//   object starts over, so one mailbox is never split between two objects,
//   even when a hard link elsewhere keeps the removed object linked.
//
// - Nothing a holder does with the mapping can fault: the region's pages are
//   reserved at every open (a full file system fails the open instead of
//   raising SIGBUS at the first touch), and the object is only grown when the
//   process's file size limit allows it (instead of SIGXFSZ).
//
// - Every process holds through its own open file description, so that a
//   fork never leaves two processes sharing one hold: a fork hands the child
//   a description of its own (see the fork handlers below).
//
// - Threads: every descriptor and mapping that an open or a close makes or
//   drops, and every change of a Mailbox it hands out, happens under one
//   process-wide lock, held only for those few calls, never for a wait: the
//   bounded wait for a stuck gate delays no other mailbox, no close and no
//   fork. A signal handler that ends the process while its thread has the
//   lock does not wait for it (lock_list), and the unload releases what the
//   interrupted call had taken (release_interrupted_call). Opens and closes
//   hold cancellation off, deferred or asynchronous, so that a cancelled
//   thread never leaves a lock of the object or of the process taken.
#ifndef _WIN32

#include "clock.h"
#include "decimal.h"
#include "fork_hooks.h"
#include "mailbox.h"
#include "mailbox_unix.h"
#include "sleep.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Where a held object is in its life. Only an open one is handed out
// through a Mailbox; the others belong to an open or a close in progress.
enum class HoldState { kOpening, kOpen, kClosing };

// What Mailbox::handle points to while the mailbox is open: the held object.
// Every object that this process holds or is opening or closing is on one
// list, for the fork hand-off.
struct HeldObject {
    HoldState state;
    int fd;                   // this process's own description, never 0, 1
                              // or 2; -1 while there is none
    char* view;               // the mapping, made through fd, or null
    dev_t device;             // the object fd was opened on, once it is
    ino_t inode;
    int handoff_fd;           // between fork's prepare and its return: the
    void* handoff_view;       // child's new description and a mapping through
                              // it, or -1 and MAP_FAILED
    bool borrowed;            // the hand-off failed: the description is the
                              // parent's, so no lock of it may be touched
    bool lost;                // fd no longer refers to the object (the host
                              // closed it): nothing of it may be touched
    pthread_t worker;         // while opening or closing: the thread doing it
    HeldObject* next;
    char path[NAME_MAX + 2];  // the object's name, for the last close
};

// Guards the list, the descriptors and mappings of its objects, and the
// Mailbox records that hand them out. Taken through lock_list only, for a
// few calls that never wait.
static HeldObject* held_objects = nullptr;
static pthread_once_t fork_handlers_once = PTHREAD_ONCE_INIT;
// Set by the first mailbox_release_at_unload: an open that another thread
// completes after it releases what it got instead of handing it out.
static bool unloading = false;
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
// unlock_list is given that answer. A futex rather than a pthread mutex,
// whose owner a thread interrupted between taking it and noting that it did
// could not tell.
static bool lock_list()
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

static void unlock_list(bool locked)
{
    if (!locked)
        return;
    __atomic_store_n(&list_owner, static_cast<pthread_t>(0), __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&list_waiters, __ATOMIC_SEQ_CST) != 0) {
        __atomic_fetch_add(&list_releases, 1, __ATOMIC_SEQ_CST);
        syscall(SYS_futex, &list_releases, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
}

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
struct CancelState {
    int state;
    uint64_t mask;  // the kernel's signal mask: bit N - 1 for signal N
};

// The C library's cancellation signal: the first of the real-time signals,
// which glibc keeps for itself (and which its sigaddset refuses).
constexpr int kCancelSignal = 32;

static CancelState hold_off_cancellation()
{
    CancelState previous;
    uint64_t cancel_signal = uint64_t{1} << (kCancelSignal - 1);
    previous.mask = 0;
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &cancel_signal, &previous.mask, sizeof cancel_signal);
    previous.state = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous.state);
    return previous;
}

static void restore_cancellation(const CancelState& previous)
{
    int ignored;
    pthread_setcancelstate(previous.state, &ignored);
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous.mask, nullptr, sizeof previous.mask);
}

// The description of a lock of the given type on one byte.
static struct flock byte_lock(off_t byte, short type)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

// Locks held through the open file description belong to the description,
// not to the process: two mailboxes of one process on the same name hold
// separately.
bool mailbox_lock_byte(int fd, off_t byte, short type)
{
    struct flock lock = byte_lock(byte, type);
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// mailbox_lock_byte, retried with short sleeps until deadline (monotonic_ms). A
// process stopped or stuck with the lock taken therefore delays the others
// by at most kLockWaitMs. Polling, because the only bounded blocking wait
// for a lock would need a timer signal, which belongs to the host.
static bool lock_byte_by(int fd, off_t byte, short type, long long deadline)
{
    unsigned nap = 1;
    for (;;) {
        if (mailbox_lock_byte(fd, byte, type))
            return true;
        if ((errno != EAGAIN && errno != EACCES) || monotonic_ms() >= deadline)
            return false;
        sleep_exact_ms(nap);
        if (nap < 16)
            nap *= 2;
    }
}

// The object's name in the platform's namespace, or false when the mailbox
// name can't be one: empty, holding a slash, or too long for a file name.
// The names here are built with string functions and put_decimal
// (decimal.h), not snprintf.
static bool object_name(const char* name, char* out, size_t size)
{
    if (name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return false;
    static constexpr char kPrefix[] = "/vesko-";
    char stem[sizeof kPrefix + kDecimalDigits + 1];
    std::memcpy(stem, kPrefix, sizeof kPrefix - 1);
    char* end = put_decimal(stem + sizeof kPrefix - 1, geteuid());
    *end++ = '-';
    size_t stem_length = static_cast<size_t>(end - stem);
    size_t name_length = std::strlen(name);
    size_t length = stem_length + name_length;
    if (length >= size || length > NAME_MAX)
        return false;
    std::memcpy(out, stem, stem_length);
    std::memcpy(out + stem_length, name, name_length + 1);
    return true;
}

bool mailbox_object_name(const char* name, char* out, size_t size)
{
    return name != nullptr && object_name(name, out, size);
}

static bool is_own_private_object(int fd, struct stat* info)
{
    return fstat(fd, info) == 0 && S_ISREG(info->st_mode) &&
           info->st_uid == geteuid() && (info->st_mode & 077) == 0;
}

// True while held's descriptor still refers to the object it was opened on.
// A host that closes every descriptor it does not know of, then opens files
// of its own, may have put something else under the number.
static bool has_its_object(const HeldObject* held)
{
    struct stat info;
    return fstat(held->fd, &info) == 0 && info.st_dev == held->device &&
           info.st_ino == held->inode;
}

// The file of held's object: the C library's shm_open keeps its objects in
// kShmDirectory.
constexpr size_t kObjectFileSize = sizeof kShmDirectory + NAME_MAX + 2;

static void object_file(const HeldObject* held, char (&file)[kObjectFileSize])
{
    std::memcpy(file, kShmDirectory, sizeof kShmDirectory - 1);
    std::strcpy(file + sizeof kShmDirectory - 1, held->path);
}

// True when the object's name refers to held's object. Under the gate of
// that object, which every removal of its name takes, the answer stays true
// until the gate is let go.
static bool is_named_here(const HeldObject* held)
{
    char file[kObjectFileSize];
    object_file(held, file);
    struct stat named;
    return lstat(file, &named) == 0 && named.st_dev == held->device &&
           named.st_ino == held->inode;
}

// Moves a descriptor to 3 or above. A program started with standard input,
// output or error closed would otherwise get the mailbox as one of them and
// print into it. Closes fd and returns -1 when it can't be moved.
static int above_standard_streams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// Opens held's object, creating it when the name is free, as held's
// descriptor. Called with the list locked, so that a fork sees either no
// descriptor or one that the list knows of.
static bool open_descriptor(HeldObject* held)
{
    held->fd = above_standard_streams(
        shm_open(held->path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    return held->fd >= 0;
}

static void close_descriptor(HeldObject* held)
{
    bool locked = lock_list();
    if (held->fd >= 0)
        close(held->fd);
    held->fd = -1;
    unlock_list(locked);
}

// Growing a file past the process's RLIMIT_FSIZE raises SIGXFSZ, whose
// default action kills the process before the call can fail. The limit is
// therefore compared first, and the open fails instead.
static bool may_grow_to_region()
{
    struct rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           limit.rlim_cur >= static_cast<rlim_t>(kMailboxSize);
}

// Writes zeros over the whole region, which makes the file system allocate
// its pages. Only for a region that nobody else holds: it would wipe the
// text of another holder.
static bool write_zeros(int fd)
{
    static const char zeros[4096] = {};
    off_t done = 0;
    while (done < kMailboxSize) {
        size_t part = kMailboxSize - done < static_cast<off_t>(sizeof zeros)
                          ? static_cast<size_t>(kMailboxSize - done)
                          : sizeof zeros;
        ssize_t written = pwrite(fd, zeros, part, done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Allocates every page of the region now. ftruncate alone leaves them to
// the first touch, which raises SIGBUS when the file system is full by then.
// Pages that are already there cost nothing. fallocate rather than
// posix_fallocate: where the file system can't reserve, the C library's
// emulation would write over bytes that other holders are using. Such a file
// system (ramfs: EOPNOTSUPP) keeps every page it has in memory, so a region
// that nobody else holds is reserved by writing its zeros, and a held one
// already has the pages its creator wrote.
static bool reserve_region(int fd, bool nobody_else_holds)
{
    for (;;) {
        if (fallocate(fd, 0, 0, kMailboxSize) == 0)
            return true;
        if (errno == EOPNOTSUPP)
            return !nobody_else_holds || write_zeros(fd);
        if (errno != EINTR)
            return false;
    }
}

// Makes the held object a fresh region when nobody else holds it, and
// reserves its storage. Called with the gate held, a shared hold taken and
// the name known to be this object's. A fresh region that can't be had is
// removed with its name: nobody else holds it, and what this open made must
// not stay behind.
static bool settle_content(const HeldObject* held)
{
    int fd = held->fd;
    if (mailbox_lock_byte(fd, kHolderByte, F_WRLCK)) {
        bool sized = may_grow_to_region() && ftruncate(fd, 0) == 0 &&
                     ftruncate(fd, kMailboxSize) == 0 && reserve_region(fd, true);
        if (!sized) {
            shm_unlink(held->path);
            mailbox_lock_byte(fd, kHolderByte, F_UNLCK);
            return false;
        }
        return mailbox_lock_byte(fd, kHolderByte, F_RDLCK);
    }
    if (errno != EAGAIN && errno != EACCES)
        return false;
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_size == kMailboxSize && reserve_region(fd, false);
}

// An object of this user's own that its creator's umask left without the
// user's read and write permission, so that no other open of the user can
// use it: met between a creating open's shm_open and its fchmod, or left by
// a creator that never got there. Its owner may set the mode by name. The
// sticky /dev/shm lets nobody else put something else under the name.
static bool repair_own_mode(const HeldObject* held)
{
    char file[kObjectFileSize];
    object_file(held, file);
    struct stat info;
    return lstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0 && chmod(file, S_IRUSR | S_IWUSR) == 0;
}

// Opens held's object and takes a hold on it: its descriptor with the
// shared lock on kHolderByte, its content settled. False, with no
// descriptor, when the object can't be used or the gate stays taken past
// kLockWaitMs.
static bool take_hold(HeldObject* held)
{
    long long deadline = monotonic_ms() + kLockWaitMs;
    bool repaired = false;
    for (;;) {
        bool locked = lock_list();
        bool opened = open_descriptor(held);
        int why = errno;
        unlock_list(locked);
        if (!opened && why == EACCES && !repaired && repair_own_mode(held)) {
            repaired = true;
            continue;
        }
        if (!opened)
            return false;
        struct stat info;
        if (!is_own_private_object(held->fd, &info))
            break;
        held->device = info.st_dev;
        held->inode = info.st_ino;
        // shm_open gives a new object the mode less the umask: 0400 under
        // "umask 0277", which no other open of the user could then use.
        if ((info.st_mode & 0777) != (S_IRUSR | S_IWUSR) &&
            fchmod(held->fd, S_IRUSR | S_IWUSR) != 0)
            break;
        if (!lock_byte_by(held->fd, kGateByte, F_WRLCK, deadline))
            break;
        if (is_named_here(held)) {
            bool taken = lock_byte_by(held->fd, kHolderByte, F_RDLCK, deadline) &&
                         settle_content(held);
            mailbox_lock_byte(held->fd, kGateByte, F_UNLCK);
            if (taken)
                return true;
            break;
        }
        // The last holder removed this object while this open waited for
        // the gate; the name is free or already names a new object.
        mailbox_lock_byte(held->fd, kGateByte, F_UNLCK);
        close_descriptor(held);
        if (monotonic_ms() >= deadline)
            return false;
    }
    close_descriptor(held);
    return false;
}

// The last holder removes the name, as the region vanishes with its last
// handle on Windows; the next open creates a fresh object. The content is
// left to the object, which the kernel frees with its last descriptor: a
// process that still maps it (a child whose fork hand-off failed) never
// faults. When the gate can't be had in time, the hold is simply dropped:
// the next open finds no holder and starts afresh all the same.
//
// Both locks are dropped explicitly rather than by the close: a mapping
// keeps its open file description alive, and a child whose hand-off failed
// maps through this one, so its locks would otherwise outlive the close.
static void release_hold(const HeldObject* held, unsigned wait_ms)
{
    bool gate = lock_byte_by(held->fd, kGateByte, F_WRLCK, monotonic_ms() + wait_ms);
    if (gate && mailbox_lock_byte(held->fd, kHolderByte, F_WRLCK) && is_named_here(held))
        shm_unlink(held->path);
    mailbox_lock_byte(held->fd, kHolderByte, F_UNLCK);
    if (gate)
        mailbox_lock_byte(held->fd, kGateByte, F_UNLCK);
}

// Removes held from the list. Called with the list locked.
static void take_off_list(const HeldObject* held)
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
static HeldObject* listed_open(const Mailbox* box)
{
    for (HeldObject* held = held_objects; held != nullptr; held = held->next) {
        if (held == held_object(box) && held->state == HoldState::kOpen)
            return held;
    }
    return nullptr;
}

// The second half of every close: the hold released, the descriptor closed,
// the record gone. The view is already unmapped or replaced, so nothing of
// this process writes into the region any more. A descriptor that is no
// longer the object's is the host's: it is left alone, and so are the locks
// and the name, which only that descriptor could have released.
static void finish_close(HeldObject* held)
{
    if (!held->lost && !has_its_object(held))
        held->lost = true;
    if (!held->lost && !held->borrowed)
        release_hold(held, kLockWaitMs);
    bool locked = lock_list();
    if (!held->lost && held->fd >= 0)
        close(held->fd);
    take_off_list(held);
    unlock_list(locked);
    std::free(held);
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
        fd = above_standard_streams(shm_open(held->path, O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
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

// mremap replaces the view in one step, so the region never leaves its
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

// A new record on the list, for an open in progress; null when there is no
// memory or the name can't be a mailbox's.
static HeldObject* start_opening(const char* name)
{
    // calloc, not new: the programs and the library stay free of the C++
    // runtime.
    HeldObject* held = static_cast<HeldObject*>(std::calloc(1, sizeof(HeldObject)));
    if (held == nullptr)
        return nullptr;
    if (!mailbox_object_name(name, held->path, sizeof held->path)) {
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

// Maps the region of a held object; false when the mapping fails.
static bool map_view(HeldObject* held)
{
    bool locked = lock_list();
    void* view = mmap(nullptr, kMailboxSize, PROT_READ | PROT_WRITE, MAP_SHARED, held->fd, 0);
    held->view = view == MAP_FAILED ? nullptr : static_cast<char*>(view);
    unlock_list(locked);
    return held->view != nullptr;
}

// Puts zero pages of the process's own at view's address, in one step, in
// place of the region; false when they can't be had. Threads still reading
// or writing there meanwhile find the region or the zeros. A function of its
// own, which the tsan preset's suppressions name.
__attribute__((noinline)) static bool replace_with_zero_pages(char* view)
{
    return mmap(view, kMailboxSize, PROT_READ | PROT_WRITE,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) != MAP_FAILED;
}

// Takes box's open object (if any) from it, to be closed: box is closed
// from here on, and the view is gone from its address. With keep_memory the
// address keeps zero pages of the process's own instead, which cost nothing
// until written, and box keeps pointing there: a thread that is reading or
// writing the box meanwhile finds the same address at every look. Called
// with the list locked.
static HeldObject* take_from_box(Mailbox* box, bool keep_memory)
{
    HeldObject* held = listed_open(box);
    box->handle = nullptr;
    if (held == nullptr) {
        if (!keep_memory)
            box->view = nullptr;
        return nullptr;
    }
    held->state = HoldState::kClosing;
    held->worker = pthread_self();
    bool kept = keep_memory && replace_with_zero_pages(held->view);
    if (!kept) {
        box->view = nullptr;
        munmap(held->view, kMailboxSize);
    }
    held->view = nullptr;
    return held;
}

bool mailbox_reopen(Mailbox* box, const char* name)
{
    CancelState cancellation = hold_off_cancellation();
    HeldObject* opened = name != nullptr ? start_opening(name) : nullptr;
    bool held = opened != nullptr && take_hold(opened);
    if (held && !map_view(opened)) {
        release_hold(opened, kLockWaitMs);
        close_descriptor(opened);
        held = false;
    }

    // The old object is taken from the box and the new one handed out in
    // one step, which a fork sees either before or after.
    bool locked = lock_list();
    HeldObject* old = take_from_box(box, false);
    bool handed_out = held && !unloading;
    if (handed_out) {
        opened->state = HoldState::kOpen;
        box->handle = opened;
        box->view = opened->view;
    } else if (held) {
        // Unloading: another thread released the slots meanwhile.
        opened->state = HoldState::kClosing;
        munmap(opened->view, kMailboxSize);
        opened->view = nullptr;
    } else if (opened != nullptr) {
        take_off_list(opened);
    }
    unlock_list(locked);

    if (old != nullptr)
        finish_close(old);
    if (held && !handed_out)
        finish_close(opened);
    else if (!held)
        std::free(opened);
    restore_cancellation(cancellation);
    return handed_out;
}

bool mailbox_open(Mailbox* box, const char* name)
{
    box->handle = nullptr;
    box->view = nullptr;
    return mailbox_reopen(box, name);
}

void mailbox_close(Mailbox* box)
{
    CancelState cancellation = hold_off_cancellation();
    bool locked = lock_list();
    HeldObject* held = take_from_box(box, false);
    unlock_list(locked);
    if (held != nullptr)
        finish_close(held);
    restore_cancellation(cancellation);
}

// exit called from a signal handler runs the unload on the thread whose open
// or close the signal interrupted. That call never resumes: what it had
// taken, the gate among it, would keep the unload waiting for a lock of its
// own thread and count as another holder of its mailbox. So its records are
// released first, as a close would, but without waiting for a gate that
// another process keeps: the next open cleans what is left then.
static void release_interrupted_call()
{
    pthread_t self = pthread_self();
    for (;;) {
        bool locked = lock_list();
        HeldObject* found = held_objects;
        while (found != nullptr &&
               (found->state == HoldState::kOpen || !pthread_equal(found->worker, self)))
            found = found->next;
        if (found != nullptr)
            take_off_list(found);
        unlock_list(locked);
        if (found == nullptr)
            return;
        if (found->view != nullptr)
            munmap(found->view, kMailboxSize);
        // An open may have been stopped before it noted its descriptor or
        // the object's identity, and even right after it created the object:
        // the name tells which object it was opening.
        if (found->state == HoldState::kOpening) {
            if (found->fd < 0)
                found->fd = above_standard_streams(
                    shm_open(found->path, O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
            struct stat info;
            if (found->fd >= 0 && is_own_private_object(found->fd, &info)) {
                found->device = info.st_dev;
                found->inode = info.st_ino;
            }
        }
        if (found->fd >= 0 && !found->lost && !found->borrowed && has_its_object(found)) {
            mailbox_lock_byte(found->fd, kGateByte, F_UNLCK);
            release_hold(found, 0);
            close(found->fd);
        }
        std::free(found);
    }
}

// A thread of the host may still be inside a read or a write of the box
// when the process ends: on Linux its other threads run on while the
// library's unload code runs.
void mailbox_release_at_unload(Mailbox* box)
{
    CancelState cancellation = hold_off_cancellation();
    release_interrupted_call();
    bool locked = lock_list();
    unloading = true;
    HeldObject* held = take_from_box(box, true);
    unlock_list(locked);
    if (held != nullptr)
        finish_close(held);
    restore_cancellation(cancellation);
}

// The handlers stay until both slots are released, so that a fork during the
// unload hands the child every mailbox open or closed; a fork that is
// running them now is waited for.
void mailbox_finish_unload()
{
    vesko_fork_hooks_remove(prepare_fork);
}

static bool someone_holds(int fd, bool* held)
{
    struct flock lock = byte_lock(kHolderByte, F_WRLCK);
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false;
    *held = lock.l_type != F_UNLCK;
    return true;
}

// Reads the whole region; bytes that a concurrent truncation took away read
// as zeros, as they would in a fresh region.
static bool read_region(int fd, char* content)
{
    size_t got = 0;
    while (got < static_cast<size_t>(kMailboxSize)) {
        ssize_t part = pread(fd, content + got, kMailboxSize - got, static_cast<off_t>(got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            return false;
        if (part == 0)
            break;
        got += static_cast<size_t>(part);
    }
    std::memset(content + got, 0, kMailboxSize - got);
    return true;
}

// writable: whether the object could be opened for reading and writing, as
// an open opens it, or only its mode kept the user from it; when it could
// not, fd was opened for reading only, to tell the reason.
static MailboxLook look_at(int fd, bool writable, char* content)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
    if (!S_ISREG(info.st_mode))
        return MailboxLook{LookState::kRefused, LookRefusal::kOtherType};
    if (info.st_uid != geteuid())
        return MailboxLook{LookState::kRefused, LookRefusal::kNotOwn};
    if ((info.st_mode & 077) != 0)
        return MailboxLook{LookState::kRefused, LookRefusal::kOpenToOthers};
    if (!writable)
        return MailboxLook{LookState::kRefused, LookRefusal::kReadOnly};

    bool held = false;
    if (!someone_holds(fd, &held))
        return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
    if (!held)
        return MailboxLook{LookState::kNobody};
    // An open that finds no other holder truncates the object and sizes it
    // again while it holds it: a wrong size may be that moment, so it is
    // asked again a few times before it counts.
    for (int tries = 0; info.st_size != kMailboxSize && tries < 5; tries++) {
        sleep_exact_ms(1);
        if (fstat(fd, &info) != 0)
            return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
    }
    if (info.st_size != kMailboxSize)
        return MailboxLook{LookState::kRefused, LookRefusal::kWrongSize};
    if (content != nullptr && !read_region(fd, content))
        return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
    return MailboxLook{LookState::kHeld};
}

MailboxLook mailbox_look(const char* name, char* content)
{
    char path[NAME_MAX + 2];
    if (name == nullptr || !object_name(name, path, sizeof path))
        return MailboxLook{LookState::kBadName};
    // For reading and writing, as an open opens it, so that the look
    // refuses what the open would refuse (a mode that allows the owner only
    // reading, an immutable file); the content is only read. When that
    // fails, for reading only, to tell why (shm_open reports a directory
    // as EINVAL when asked to write). O_NONBLOCK, so that a FIFO under the
    // name can't block.
    const int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    int fd = above_standard_streams(shm_open(path, O_RDWR | flags, 0));
    bool writable = fd >= 0;
    // Only its mode keeps the user from writing: an object of the user's
    // own and nobody else's gets 0600 from the next open (repair_own_mode),
    // so the look takes it as that open will.
    bool repairable = !writable && errno == EACCES;
    if (!writable && errno != ENOENT && errno != ELOOP)
        fd = above_standard_streams(shm_open(path, O_RDONLY | flags, 0));
    if (fd < 0) {
        switch (errno) {
        case ENOENT: return MailboxLook{LookState::kNobody};
        case ELOOP: return MailboxLook{LookState::kRefused, LookRefusal::kSymlink};
        case EISDIR: return MailboxLook{LookState::kRefused, LookRefusal::kOtherType};
        default: return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
        }
    }
    MailboxLook look = look_at(fd, writable || repairable, content);
    close(fd);
    return look;
}

#endif
