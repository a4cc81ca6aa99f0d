#ifndef _WIN32

#include "mailbox_objects.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Where the objects of mailboxes are, as /proc shows them.
const char kObjectMark[] = "/dev/shm/vesko-";

// How many times the mark occurs in text: one a line of /proc/self/maps.
int count_marks(const char* text)
{
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, kObjectMark)) != nullptr; at++)
        count++;
    return count;
}

}  // namespace

std::string object_name(const std::string& name)
{
    return "/vesko-" + std::to_string(geteuid()) + "-" + name;
}

std::string object_path(const std::string& name)
{
    return std::string(kShmDirectory) + object_name(name);
}

bool lock_object_byte(int fd, off_t byte, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool mailbox_object_exists(const std::string& name)
{
    struct stat info;
    return lstat(object_path(name).c_str(), &info) == 0;
}

// Plain reads into a static buffer and readlink, no stdio and no allocation:
// a child of a threaded process calls these before exec.
int mailbox_mappings()
{
    static char maps[1 << 18];
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t got = 0;
    for (ssize_t part; got < sizeof maps - 1 &&
                       (part = read(fd, maps + got, sizeof maps - 1 - got)) > 0;)
        got += static_cast<size_t>(part);
    close(fd);
    maps[got] = '\0';
    return count_marks(maps);
}

int mailbox_descriptors()
{
    int count = 0;
    for (int fd = 0; fd < 1024; fd++) {
        char self[32];
        char target[PATH_MAX];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        ssize_t length = readlink(self, target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        count += count_marks(target);
    }
    return count;
}

bool holds_any_mailbox_object()
{
    return mailbox_descriptors() > 0 || mailbox_mappings() > 0;
}

int take_gate(const std::string& name)
{
    int fd = shm_open(object_name(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd >= 0 && !lock_object_byte(fd, kGateByte, F_WRLCK)) {
        close(fd);
        return -1;
    }
    return fd;
}

#endif
