// The mailbox on Linux: a POSIX shared-memory object per user and name.
//
// Windows gives every user session its own namespace for named objects, and
// a mapping lives exactly as long as some process holds it. Both are rebuilt
// here:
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
//   An open first takes the exclusive lock on kGateByte, so that opens are
//   checked one at a time, then tries to turn its shared hold into an
//   exclusive one. That succeeds only when nobody else holds the mailbox: the
//   content is then stale or new, and is discarded by truncating the object
//   to zero and back before the hold is turned shared again. Nobody has the
//   object mapped at that moment, so the truncation can never fault another
//   process's view.
#ifndef _WIN32

#include "mailbox.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

static constexpr off_t kGateByte = 0;
static constexpr off_t kHolderByte = 1;

// Takes, changes or drops this descriptor's lock on one byte. Locks held
// through the open file description belong to the descriptor, not to the
// process: two mailboxes of one process on the same name hold separately.
static bool lock_byte(int fd, off_t byte, short type, bool wait)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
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

static bool is_own_private_object(int fd, struct stat* info)
{
    return fstat(fd, info) == 0 && S_ISREG(info->st_mode) &&
           info->st_uid == geteuid() && (info->st_mode & 077) == 0;
}

// Makes the held object a fresh region when nobody else holds it. Called with
// the gate held and a shared hold taken.
static bool settle_content(int fd)
{
    if (lock_byte(fd, kHolderByte, F_WRLCK, false)) {
        bool sized = ftruncate(fd, 0) == 0 && ftruncate(fd, kMailboxSize) == 0;
        return lock_byte(fd, kHolderByte, F_RDLCK, false) && sized;
    }
    if (errno != EAGAIN && errno != EACCES)
        return false;
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_size == kMailboxSize;
}

bool mailbox_open(Mailbox* box, const char* name)
{
    box->handle = nullptr;
    box->view = nullptr;
    char path[NAME_MAX + 2];
    if (name == nullptr || !object_name(name, path, sizeof path))
        return false;

    int fd = shm_open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;

    struct stat info;
    bool held = is_own_private_object(fd, &info) &&
                lock_byte(fd, kGateByte, F_WRLCK, true);
    if (held) {
        held = lock_byte(fd, kHolderByte, F_RDLCK, true) && settle_content(fd);
        lock_byte(fd, kGateByte, F_UNLCK, false);
    }
    void* view = held ? mmap(nullptr, kMailboxSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                      : MAP_FAILED;
    if (view == MAP_FAILED) {
        close(fd);
        return false;
    }
    box->handle = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
    box->view = static_cast<char*>(view);
    return true;
}

void mailbox_close(Mailbox* box)
{
    if (box->view != nullptr)
        munmap(box->view, kMailboxSize);
    if (box->handle != nullptr) {
        // The last holder discards the content, as the region would vanish on
        // Windows. The object itself stays behind, empty: removing the name
        // could split it between a process that opened it just before and
        // one that creates it anew.
        int fd = static_cast<int>(reinterpret_cast<intptr_t>(box->handle) - 1);
        if (lock_byte(fd, kGateByte, F_WRLCK, true) &&
            lock_byte(fd, kHolderByte, F_WRLCK, false)) {
            // A failure leaves the content to the next open, which finds no
            // holder and starts afresh all the same.
            int ignored = ftruncate(fd, 0);
            (void)ignored;
        }
        close(fd);
    }
    box->view = nullptr;
    box->handle = nullptr;
}

void mailbox_sleep_ms(unsigned ms)
{
    struct timespec left = {static_cast<time_t>(ms / 1000),
                            static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Whether some descriptor holds the object, learnt without taking a lock: a
// holder's shared lock on kHolderByte conflicts with the exclusive lock asked
// about here.
static bool someone_holds(int fd, bool* held)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kHolderByte;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false;
    *held = lock.l_type != F_UNLCK;
    return true;
}

static MailboxLook look_result(LookState state, LookRefusal refusal = LookRefusal::kNone)
{
    MailboxLook look;
    look.state = state;
    look.refusal = refusal;
    return look;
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
        return look_result(LookState::kRefused, LookRefusal::kUnreadable);
    if (!S_ISREG(info.st_mode))
        return look_result(LookState::kRefused, LookRefusal::kOtherType);
    if (info.st_uid != geteuid())
        return look_result(LookState::kRefused, LookRefusal::kNotOwn);
    if ((info.st_mode & 077) != 0)
        return look_result(LookState::kRefused, LookRefusal::kOpenToOthers);

    bool held = false;
    if (!someone_holds(fd, &held))
        return look_result(LookState::kRefused, LookRefusal::kUnreadable);
    if (!held)
        return look_result(LookState::kNobody);
    // An open that finds no other holder truncates the object and sizes it
    // again while it holds it: a wrong size may be that moment, so it is
    // asked again a few times before it counts.
    for (int tries = 0; info.st_size != kMailboxSize && tries < 5; tries++) {
        mailbox_sleep_ms(1);
        if (fstat(fd, &info) != 0)
            return look_result(LookState::kRefused, LookRefusal::kUnreadable);
    }
    if (info.st_size != kMailboxSize)
        return look_result(LookState::kRefused, LookRefusal::kWrongSize);
    if (content != nullptr && !read_region(fd, content))
        return look_result(LookState::kRefused, LookRefusal::kUnreadable);
    return look_result(LookState::kHeld);
}

MailboxLook mailbox_look(const char* name, char* content)
{
    char path[NAME_MAX + 2];
    if (name == nullptr || !object_name(name, path, sizeof path))
        return look_result(LookState::kBadName);
    // Read-only, and O_NONBLOCK so that a FIFO under the name can't block.
    int fd = shm_open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        switch (errno) {
        case ENOENT: return look_result(LookState::kNobody);
        case ELOOP: return look_result(LookState::kRefused, LookRefusal::kSymlink);
        case EISDIR: return look_result(LookState::kRefused, LookRefusal::kOtherType);
        default: return look_result(LookState::kRefused, LookRefusal::kUnreadable);
        }
    }
    MailboxLook look = look_at(fd, content);
    close(fd);
    return look;
}

#endif
