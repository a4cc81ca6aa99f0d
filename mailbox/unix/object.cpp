// The Linux backend's object: its name, its identity, the checks of its
// descriptor, and its storage (the reserve, the fresh content, the mode
// repair). The narrow calls of mailbox_object.h that the exchange uses are
// made of the same rules.
#ifndef _WIN32

#include "decimal.h"
#include "mailbox_unix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

bool is_own_private_object(int fd, struct stat* info)
{
    return fstat(fd, info) == 0 && S_ISREG(info->st_mode) &&
           info->st_uid == geteuid() && (info->st_mode & 077) == 0;
}

// Whether info describes the object of the given device and inode.
static bool is_object(const struct stat& info, dev_t device, ino_t inode)
{
    return info.st_dev == device && info.st_ino == inode;
}

// A host that closes every descriptor it does not know of, then opens files
// of its own, may have put something else under the number.
bool has_its_object(const HeldObject* held)
{
    struct stat info;
    return fstat(held->fd, &info) == 0 && is_object(info, held->device, held->inode);
}

// The file of held's object: the C library's shm_open keeps its objects in
// kShmDirectory.
constexpr size_t kObjectPathSize = sizeof kShmDirectory + NAME_MAX + 2;

static void object_path(const HeldObject* held, char (&path)[kObjectPathSize])
{
    std::memcpy(path, kShmDirectory, sizeof kShmDirectory - 1);
    std::strcpy(path + sizeof kShmDirectory - 1, held->name);
}

// Under the gate of held's object, which every removal of its name takes,
// a true result stays true until the gate is let go.
bool is_named_here(const HeldObject* held)
{
    char path[kObjectPathSize];
    object_path(held, path);
    struct stat named;
    return lstat(path, &named) == 0 && is_object(named, held->device, held->inode);
}

// A program started with standard input, output or error closed would
// otherwise get the mailbox as one of them and print into it.
int above_standard_streams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// Called with the list locked, so that a fork sees either no descriptor or
// one that the list knows of.
bool open_descriptor(HeldObject* held)
{
    held->fd = above_standard_streams(
        shm_open(held->name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    return held->fd >= 0;
}

void close_descriptor(HeldObject* held)
{
    bool locked = lock_list();
    if (held->fd >= 0)
        close(held->fd);
    held->fd = -1;
    unlock_list(locked);
}

int mailbox_object_open(const char* name, int flags)
{
    char object[NAME_MAX + 2];
    if (!mailbox_object_name(name, object, sizeof object)) {
        errno = EINVAL;
        return -1;
    }
    int fd = above_standard_streams(shm_open(object, flags | O_NOFOLLOW | O_CLOEXEC, 0));
    struct stat info;
    if (fd >= 0 && !is_own_private_object(fd, &info)) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

bool mailbox_object_is_named(int fd, const char* name)
{
    int named = mailbox_object_open(name, O_RDONLY | O_NONBLOCK);
    if (named < 0)
        return false;
    struct stat mine, current;
    bool same = fstat(fd, &mine) == 0 && fstat(named, &current) == 0 &&
                is_object(current, mine.st_dev, mine.st_ino);
    close(named);
    return same;
}

// Growing a file past the process's RLIMIT_FSIZE raises SIGXFSZ, whose
// default action kills the process before the call can fail. The limit is
// therefore compared first, and the open fails instead.
static bool may_grow_to_mailbox_size()
{
    struct rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           limit.rlim_cur >= static_cast<rlim_t>(kMailboxSize);
}

// Writes zeros over the whole content, which makes the file system allocate
// its pages. Only for an object that nobody else holds: it would wipe the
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

// Allocates every page of the content now. ftruncate alone leaves them to
// the first touch, which raises SIGBUS when the file system is full by then.
// Pages that are already there cost nothing. fallocate rather than
// posix_fallocate: where the file system can't reserve, the C library's
// emulation would write over bytes that other holders are using. Such a file
// system (ramfs: EOPNOTSUPP) keeps every page it has in memory, so the
// content of an object that nobody else holds is reserved by writing its
// zeros, and a held one already has the pages its creator wrote.
static bool reserve_content(int fd, bool nobody_else_holds)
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

// Called with the gate held, a shared hold taken and the name known to be
// this object's. When nobody else holds the object, its content is made
// fresh (truncated to zero and back) and reserved; a fresh content that
// can't be had is removed with its name: nobody else holds it, and what
// this open made must not stay behind. When another process holds it, its
// size is checked and its storage reserved.
bool clear_unheld_and_reserve(const HeldObject* held)
{
    int fd = held->fd;
    if (mailbox_lock_byte(fd, kHolderByte, F_WRLCK)) {
        bool sized = may_grow_to_mailbox_size() && ftruncate(fd, 0) == 0 &&
                     ftruncate(fd, kMailboxSize) == 0 && reserve_content(fd, true);
        if (!sized) {
            shm_unlink(held->name);
            mailbox_lock_byte(fd, kHolderByte, F_UNLCK);
            return false;
        }
        return mailbox_lock_byte(fd, kHolderByte, F_RDLCK);
    }
    if (errno != EAGAIN && errno != EACCES)
        return false;
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_size == kMailboxSize && reserve_content(fd, false);
}

// An object of this user's own that its creator's umask left without the
// user's read and write permission, so that no other open of the user can
// use it: met between a creating open's shm_open and its fchmod, or left by
// a creator that never got there. Its owner may set the mode by name. The
// sticky /dev/shm lets nobody else put something else under the name.
bool repair_own_mode(const HeldObject* held)
{
    char path[kObjectPathSize];
    object_path(held, path);
    struct stat info;
    return lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0 && chmod(path, S_IRUSR | S_IWUSR) == 0;
}

#endif
