#ifndef _WIN32

#include "foreign.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

static std::string object_path(const std::string& name)
{
    return "/vesko-" + std::to_string(geteuid()) + "-" + name;
}

bool make_foreign_object(ForeignObject* object, const std::string& name)
{
    object->name = name;
    std::string path = object_path(name);
    shm_unlink(path.c_str());
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    // fchmod, not the creation mode, so that the umask plays no part.
    bool made = fchmod(fd, 0666) == 0 && ftruncate(fd, 32767) == 0 &&
                pwrite(fd, "etranger", 8, 0) == 8;
    close(fd);
    object->native = made ? object : nullptr;
    return made;
}

std::string foreign_object_text(const ForeignObject& object)
{
    int fd = shm_open(object_path(object.name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return "";
    char text[64] = {};
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    return got > 0 ? std::string(text) : std::string();
}

void remove_foreign_object(ForeignObject* object)
{
    shm_unlink(object_path(object->name).c_str());
    object->native = nullptr;
}

#endif
