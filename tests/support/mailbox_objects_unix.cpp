#ifndef _WIN32

#include "mailbox_objects.h"

#include "mailbox_unix.h"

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

bool has_mailbox_descriptor()
{
    for (int fd = 0; fd < 1024; fd++) {
        char self[32];
        char target[PATH_MAX];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        ssize_t length = readlink(self, target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        if (std::strstr(target, kObjectMark) != nullptr)
            return true;
    }
    return false;
}

bool has_mailbox_mapping()
{
    static char maps[1 << 18];
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t got = 0;
    for (ssize_t part; got < sizeof maps - 1 &&
                       (part = read(fd, maps + got, sizeof maps - 1 - got)) > 0;)
        got += static_cast<size_t>(part);
    close(fd);
    maps[got] = '\0';
    return std::strstr(maps, kObjectMark) != nullptr;
}

}  // namespace

bool mailbox_object_exists(const std::string& name)
{
    char path[NAME_MAX + 2];
    struct stat info;
    return mailbox_object_name(name.c_str(), path, sizeof path) &&
           lstat((std::string(kShmDirectory) + path).c_str(), &info) == 0;
}

bool holds_any_mailbox_object()
{
    return has_mailbox_descriptor() || has_mailbox_mapping();
}

int take_gate(const std::string& name)
{
    char path[NAME_MAX + 2];
    if (!mailbox_object_name(name.c_str(), path, sizeof path))
        return -1;
    int fd = shm_open(path, O_RDWR | O_CLOEXEC, 0);
    if (fd >= 0 && !mailbox_lock_byte(fd, kGateByte, F_WRLCK)) {
        close(fd);
        return -1;
    }
    return fd;
}

#endif
