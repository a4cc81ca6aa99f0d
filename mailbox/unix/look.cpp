// The Linux backend's look: mailbox_look reads a mailbox's object without
// holding it, mapping it, or taking a lock that an open or a close waits
// for, and refuses what an open would refuse.
#ifndef _WIN32

#include "mailbox_unix.h"
#include "sleep.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// Whether anybody holds the mailbox: a lock of a holder in the way of an
// exclusive lock on the holder byte.
static bool someone_holds(int fd, bool* held)
{
    struct flock lock;
    if (!mailbox_object_probe(fd, F_WRLCK, kHolderByte, 1, &lock))
        return false;
    *held = lock.l_type != F_UNLCK;
    return true;
}

// Reads the whole content; bytes that a concurrent truncation took away
// read as zeros, as they would in a fresh content.
static bool read_content(int fd, char* content)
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
    if (content != nullptr && !read_content(fd, content))
        return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
    return MailboxLook{LookState::kHeld};
}

MailboxLook mailbox_look(const char* name, char* content)
{
    char object[NAME_MAX + 2];
    if (!mailbox_object_name(name, object, sizeof object))
        return MailboxLook{LookState::kBadName};
    // For reading and writing, as an open opens it, so that the look
    // refuses what the open would refuse (a mode that allows the owner only
    // reading, an immutable file); the content is only read. When that
    // fails, for reading only, to tell why (shm_open reports a directory
    // as EINVAL when asked to write). O_NONBLOCK, so that a FIFO under the
    // name can't block.
    const int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    int fd = above_standard_streams(shm_open(object, O_RDWR | flags, 0));
    bool writable = fd >= 0;
    // Only its mode keeps the user from writing: an object of the user's
    // own and nobody else's gets 0600 from the next open (repair_own_mode),
    // so the look takes it as that open will.
    bool repairable = !writable && errno == EACCES;
    if (!writable && errno != ENOENT && errno != ELOOP)
        fd = above_standard_streams(shm_open(object, O_RDONLY | flags, 0));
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
