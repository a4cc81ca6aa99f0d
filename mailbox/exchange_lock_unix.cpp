// ask's exchange lock on Linux: an exclusive open-file-description lock on
// the mailbox object's byte kExchangeByte, through a description of its own
// (exchange_lock.h). The kernel drops it with the description, so with the
// process however it ends.
#ifndef _WIN32

#include "exchange_lock.h"
#include "mailbox_unix.h"
#include "sleep.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>


long long exchange_clock_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The mailbox's object, as mailbox_open would accept it: a regular file of
// this user's own, open to nobody else, never a symbolic link; never created.
// The descriptor lies above the standard streams. -1 with errno ENOENT when
// there is no such object.
static int open_object(const char* name, int flags)
{
    char path[NAME_MAX + 2];
    if (!mailbox_object_name(name, path, sizeof path)) {
        errno = EINVAL;
        return -1;
    }
    int fd = shm_open(path, flags | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd >= 0 && fd <= 2) {
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = moved;
    }
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
                    info.st_uid != geteuid() || (info.st_mode & 077) != 0)) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// The wait polls, as the backend's bounded lock waits do: a blocking
// F_OFD_SETLKW could only be bounded by a timer signal. Every millisecond,
// so that the next ask starts at most about a millisecond after the one
// before it ends.
LockResult exchange_lock_take(ExchangeLock* lock, const char* name, long long deadline,
                              bool (*stop_requested)())
{
    lock->fd = open_object(name, O_RDWR);
    if (lock->fd < 0)
        return errno == ENOENT ? LockResult::kNoMailbox : LockResult::kFailed;
    for (;;) {
        if (mailbox_lock_byte(lock->fd, kExchangeByte, F_WRLCK))
            return LockResult::kTaken;
        LockResult failed = LockResult::kFailed;
        if (errno == EAGAIN || errno == EACCES) {
            if (stop_requested())
                failed = LockResult::kStopped;
            else if (exchange_clock_ms() >= deadline)
                failed = LockResult::kTimedOut;
            else {
                sleep_kernel_ms(1);
                continue;
            }
        }
        close(lock->fd);
        lock->fd = -1;
        return failed;
    }
}

bool exchange_lock_covers(const ExchangeLock* lock, const char* name)
{
    int fd = open_object(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat mine, current;
    bool same = fstat(lock->fd, &mine) == 0 && fstat(fd, &current) == 0 &&
                mine.st_dev == current.st_dev && mine.st_ino == current.st_ino;
    close(fd);
    return same;
}

// Closing the description drops its lock.
void exchange_lock_release(ExchangeLock* lock)
{
    if (lock->fd >= 0)
        close(lock->fd);
    lock->fd = -1;
}

ExchangeState exchange_state(const char* name)
{
    int fd = open_object(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ExchangeState::kNone : ExchangeState::kUnknown;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kExchangeByte;
    probe.l_len = 1;
    ExchangeState state = ExchangeState::kUnknown;
    if (fcntl(fd, F_OFD_GETLK, &probe) == 0)
        state = probe.l_type == F_UNLCK ? ExchangeState::kNone : ExchangeState::kInProgress;
    close(fd);
    return state;
}

#endif
