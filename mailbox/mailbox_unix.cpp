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
//   this user's mailbox.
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
//   that no object outlives its mailbox; an open that meanwhile opened the
//   removed object sees that it has no name any more and starts over, so one
//   mailbox is never split between two objects.
//
// - Nothing a holder does with the mapping can fault: the region's pages are
//   reserved at every open (a full file system fails the open instead of
//   raising SIGBUS at the first touch), and the object is only grown when the
//   process's file size limit allows it (instead of SIGXFSZ).
//
// - Every process holds through its own open file description, so that a
//   fork never leaves two processes sharing one hold: a fork hands the child
//   a description of its own (see the fork handlers below).
#ifndef _WIN32

#include "mailbox.h"
#include "mailbox_unix.h"
#include "sleep.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// What Mailbox::handle points to while the mailbox is open: the held object.
// Every held object of the process is on one list, for the fork hand-off.
struct HeldObject {
    int fd;                   // this process's own description, never 0, 1 or 2
    char* view;               // the mapping, made through fd
    int handoff_fd;           // between fork's prepare and its return: the
    void* handoff_view;       // child's new description and a mapping through
                              // it, or -1 and MAP_FAILED
    bool borrowed;            // the hand-off failed: the description is the
                              // parent's, so no lock of it may be touched
    HeldObject* next;
    char path[NAME_MAX + 2];  // the object's name, for the last close
};

// Guards the list. It is held through a whole open or close, so that a fork
// never sees a descriptor half taken or half released.
static pthread_mutex_t held_lock = PTHREAD_MUTEX_INITIALIZER;
static HeldObject* held_objects = nullptr;
static pthread_once_t fork_handlers_once = PTHREAD_ONCE_INIT;

static HeldObject* held_object(const Mailbox* box)
{
    return static_cast<HeldObject*>(box->handle);
}

static long long monotonic_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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
        sleep_kernel_ms(nap);
        if (nap < 16)
            nap *= 2;
    }
}

// The object's name in the platform's namespace, or false when the mailbox
// name can't be one: empty, holding a slash, or too long for a file name.
static bool object_name(const char* name, char* out, size_t size)
{
    if (name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return false;
    int length = std::snprintf(out, size, "/vesko-%lu-%s",
                               static_cast<unsigned long>(geteuid()), name);
    return length > 0 && static_cast<size_t>(length) < size && length <= NAME_MAX;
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

// Growing a file past the process's RLIMIT_FSIZE raises SIGXFSZ, whose
// default action kills the process before the call can fail. The limit is
// therefore compared first, and the open fails instead.
static bool may_grow_to_region()
{
    struct rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           limit.rlim_cur >= static_cast<rlim_t>(kMailboxSize);
}

// Allocates every page of the region now. ftruncate alone leaves them to
// the first touch, which raises SIGBUS when the file system is full by then.
// Pages that are already there cost nothing. fallocate rather than
// posix_fallocate: where the file system can't reserve, the C library's
// emulation would write over bytes that other holders are using.
static bool reserve_region(int fd)
{
    for (;;) {
        if (fallocate(fd, 0, 0, kMailboxSize) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Makes the held object a fresh region when nobody else holds it, and
// reserves its storage. Called with the gate held and a shared hold taken.
static bool settle_content(int fd)
{
    if (mailbox_lock_byte(fd, kHolderByte, F_WRLCK)) {
        bool sized = may_grow_to_region() && ftruncate(fd, 0) == 0 &&
                     ftruncate(fd, kMailboxSize) == 0 && reserve_region(fd);
        return mailbox_lock_byte(fd, kHolderByte, F_RDLCK) && sized;
    }
    if (errno != EAGAIN && errno != EACCES)
        return false;
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_size == kMailboxSize && reserve_region(fd);
}

static bool is_linked(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_nlink > 0;
}

// Opens the object at path and takes a hold on it: a descriptor with the
// shared lock on kHolderByte, its content settled. -1 when the object can't
// be used or the gate stays taken past kLockWaitMs.
static int take_hold(const char* path)
{
    long long deadline = monotonic_ms() + kLockWaitMs;
    for (;;) {
        int fd = above_standard_streams(
            shm_open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (fd < 0)
            return -1;
        struct stat info;
        if (!is_own_private_object(fd, &info) || !lock_byte_by(fd, kGateByte, F_WRLCK, deadline)) {
            close(fd);
            return -1;
        }
        if (is_linked(fd)) {
            bool held = lock_byte_by(fd, kHolderByte, F_RDLCK, deadline) && settle_content(fd);
            mailbox_lock_byte(fd, kGateByte, F_UNLCK);
            if (held)
                return fd;
            close(fd);
            return -1;
        }
        // The last holder removed this object while this open waited for
        // the gate; the name is free or already names a new object.
        close(fd);
        if (monotonic_ms() >= deadline)
            return -1;
    }
}

// The last holder removes the name, as the region vanishes with its last
// handle on Windows; the next open creates a fresh object. The content is
// left to the object, which the kernel frees with its last descriptor: a
// process that still maps it (a child whose fork hand-off failed) never
// faults. When the gate can't be had in time, the descriptor is simply
// closed: the next open finds no holder and starts afresh all the same.
//
// Both locks are dropped explicitly rather than by the close: a mapping
// keeps its open file description alive, and a child whose hand-off failed
// maps through this one, so its locks would otherwise outlive the close.
static void release_hold(const HeldObject* held)
{
    bool gate = lock_byte_by(held->fd, kGateByte, F_WRLCK, monotonic_ms() + kLockWaitMs);
    if (gate && mailbox_lock_byte(held->fd, kHolderByte, F_WRLCK) && is_linked(held->fd))
        shm_unlink(held->path);
    mailbox_lock_byte(held->fd, kHolderByte, F_UNLCK);
    if (gate)
        mailbox_lock_byte(held->fd, kGateByte, F_UNLCK);
}

// The fork hand-off. A child shares its parent's open file descriptions, and
// with them the locks: without a description of its own, the first of the
// two to close would find no other holder and discard the content under the
// other's mapping, or leave the gate taken by a description that still
// lives. The inherited mapping refers to the parent's description too. So
// before fork returns, every held object gets a second description of the
// same object with a hold of its own, and a mapping through it: the child
// moves that mapping over its view (same object, same bytes) and keeps the
// new description in place of its copy of the parent's; the parent drops
// its copies of both.

// A new description of the held object with a shared hold, or -1.
// /proc/self/fd reopens the very object even when its name is gone; without
// /proc the name is used while it still names that object.
static int reopen_held(const HeldObject* held)
{
    char self[48];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", held->fd);
    int fd = above_standard_streams(open(self, O_RDWR | O_CLOEXEC));
    if (fd < 0) {
        fd = above_standard_streams(shm_open(held->path, O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
        struct stat mine, found;
        if (fd >= 0 && (fstat(held->fd, &mine) != 0 || fstat(fd, &found) != 0 ||
                        mine.st_dev != found.st_dev || mine.st_ino != found.st_ino)) {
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

static void prepare_fork()
{
    pthread_mutex_lock(&held_lock);
    for (HeldObject* held = held_objects; held != nullptr; held = held->next) {
        held->handoff_fd = held->borrowed ? -1 : reopen_held(held);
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
    pthread_mutex_unlock(&held_lock);
}

// mremap replaces the view in one step, so the region never leaves its
// address; when it fails the old mapping stays. Closing the child's copy of
// the parent's description leaves the parent's hold alone: the description
// lives on in the parent. Where the hand-off failed, the child keeps the
// mapping but never touches the parent's locks.
static void after_fork_in_child()
{
    for (HeldObject* held = held_objects; held != nullptr; held = held->next) {
        if (held->handoff_fd >= 0 &&
            mremap(held->handoff_view, kMailboxSize, kMailboxSize, MREMAP_MAYMOVE | MREMAP_FIXED,
                   held->view) != MAP_FAILED) {
            close(held->fd);
            held->fd = held->handoff_fd;
            held->handoff_fd = -1;
            held->handoff_view = MAP_FAILED;
        } else {
            held->borrowed = true;
            drop_handoff(held);
        }
    }
    pthread_mutex_unlock(&held_lock);
}

static void register_fork_handlers()
{
    pthread_atfork(prepare_fork, after_fork_in_parent, after_fork_in_child);
}

bool mailbox_open(Mailbox* box, const char* name)
{
    box->handle = nullptr;
    box->view = nullptr;
    // calloc, not new: the programs and the library stay free of the C++
    // runtime.
    HeldObject* held = static_cast<HeldObject*>(std::calloc(1, sizeof(HeldObject)));
    if (held == nullptr)
        return false;
    if (!mailbox_object_name(name, held->path, sizeof held->path)) {
        std::free(held);
        return false;
    }
    pthread_once(&fork_handlers_once, register_fork_handlers);

    pthread_mutex_lock(&held_lock);
    int fd = take_hold(held->path);
    void* view = fd >= 0 ? mmap(nullptr, kMailboxSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : MAP_FAILED;
    if (view == MAP_FAILED) {
        if (fd >= 0)
            close(fd);
        pthread_mutex_unlock(&held_lock);
        std::free(held);
        return false;
    }
    held->fd = fd;
    held->view = static_cast<char*>(view);
    held->handoff_fd = -1;
    held->handoff_view = MAP_FAILED;
    held->borrowed = false;
    held->next = held_objects;
    held_objects = held;
    pthread_mutex_unlock(&held_lock);

    box->handle = held;
    box->view = static_cast<char*>(view);
    return true;
}

// Removes held from the list; false when it isn't there: a copy of a
// mailbox that was closed through another copy is forgotten, not released
// twice.
static bool take_off_list(const HeldObject* held)
{
    for (HeldObject** link = &held_objects; *link != nullptr; link = &(*link)->next) {
        if (*link == held) {
            *link = held->next;
            return true;
        }
    }
    return false;
}

// The view is unmapped before the locks are dropped: until then this
// process may still be writing into it.
void mailbox_close(Mailbox* box)
{
    if (HeldObject* held = held_object(box)) {
        pthread_mutex_lock(&held_lock);
        bool listed = take_off_list(held);
        if (listed) {
            munmap(held->view, kMailboxSize);
            if (!held->borrowed)
                release_hold(held);
            close(held->fd);
        }
        pthread_mutex_unlock(&held_lock);
        if (listed)
            std::free(held);
    }
    box->view = nullptr;
    box->handle = nullptr;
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

static MailboxLook look_at(int fd, char* content)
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

    bool held = false;
    if (!someone_holds(fd, &held))
        return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
    if (!held)
        return MailboxLook{LookState::kNobody};
    // An open that finds no other holder truncates the object and sizes it
    // again while it holds it: a wrong size may be that moment, so it is
    // asked again a few times before it counts.
    for (int tries = 0; info.st_size != kMailboxSize && tries < 5; tries++) {
        sleep_kernel_ms(1);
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
    // Read-only, and O_NONBLOCK so that a FIFO under the name can't block.
    int fd = above_standard_streams(
        shm_open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
    if (fd < 0) {
        switch (errno) {
        case ENOENT: return MailboxLook{LookState::kNobody};
        case ELOOP: return MailboxLook{LookState::kRefused, LookRefusal::kSymlink};
        case EISDIR: return MailboxLook{LookState::kRefused, LookRefusal::kOtherType};
        default: return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
        }
    }
    MailboxLook look = look_at(fd, content);
    close(fd);
    return look;
}

#endif
