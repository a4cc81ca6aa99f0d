// The Linux backend's byte locks: open-file-description locks (F_OFD_SETLK)
// on bytes of the object, the bounded wait for one, and the probe that asks
// the kernel who is in the way. Locks held through the open file
// description belong to the description, not to the process: two mailboxes
// of one process on the same name hold separately.
#ifndef _WIN32

#include "clock.h"
#include "mailbox_unix.h"
#include "sleep.h"

#include <errno.h>
#include <fcntl.h>

#include <cstring>

// The description of a lock of the given type on [start, start + length).
static struct flock byte_range(short type, off_t start, off_t length)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return lock;
}

bool mailbox_object_lock(int fd, short type, off_t start, off_t length, bool wait)
{
    struct flock lock = byte_range(type, start, length);
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (wait || errno != EINTR)
            return false;
    }
}

bool mailbox_lock_byte(int fd, off_t byte, short type)
{
    return mailbox_object_lock(fd, type, byte, 1, false);
}

// A process stopped or stuck with the lock taken therefore delays the
// others by at most kLockWaitMs. Polling, because the only bounded blocking
// wait for a lock would need a timer signal, which belongs to the host.
bool lock_byte_until(int fd, off_t byte, short type, long long deadline)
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

bool mailbox_object_probe(int fd, short type, off_t start, off_t length, struct flock* found)
{
    *found = byte_range(type, start, length);
    return fcntl(fd, F_OFD_GETLK, found) == 0;
}

#endif
