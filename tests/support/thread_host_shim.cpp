// A shared library that stands between the vesko library and the C library
// for thread_host_signals: every call the library makes of the functions
// below passes two points, one before the call and one after it, and once
// armed with a number N the shim raises SIGTERM, in the calling thread, at
// the Nth point. A host whose SIGTERM handler calls exit thus ends in the
// middle of an Open or a Close, at every point where a signal can land
// between two of its calls. The host links the shim, so that the shim comes
// before the C library for every object the host loads later.
#ifndef _WIN32

#include "thread_host_shim.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int target = 0;  // the point to raise SIGTERM at, or 0
int passed = 0;  // points passed since arming
bool fired = false;

void point()
{
    if (target == 0 || ++passed != target)
        return;
    target = 0;
    fired = true;
    int saved = errno;
    raise(SIGTERM);
    errno = saved;
}

// The C library's function name, called between its two points.
#define THROUGH(name, ...)                                                             \
    static auto real = reinterpret_cast<decltype(&::name)>(dlsym(RTLD_NEXT, #name)); \
    point();                                                                           \
    auto result = real(__VA_ARGS__);                                                   \
    point();                                                                           \
    return result

}  // namespace

void shim_arm(int point_number)
{
    passed = 0;
    target = point_number;
}

bool shim_fired()
{
    return fired;
}

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    THROUGH(pthread_mutex_lock, mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    THROUGH(pthread_mutex_trylock, mutex);
}

int pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    THROUGH(pthread_mutex_unlock, mutex);
}

int shm_open(const char* name, int flags, mode_t mode)
{
    THROUGH(shm_open, name, flags, mode);
}

int shm_unlink(const char* name)
{
    THROUGH(shm_unlink, name);
}

int close(int fd)
{
    THROUGH(close, fd);
}

int fstat(int fd, struct stat* info)
{
    THROUGH(fstat, fd, info);
}

int lstat(const char* path, struct stat* info)
{
    THROUGH(lstat, path, info);
}

int fchmod(int fd, mode_t mode)
{
    THROUGH(fchmod, fd, mode);
}

int ftruncate(int fd, off_t length)
{
    THROUGH(ftruncate, fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    THROUGH(fallocate, fd, mode, offset, length);
}

// Every fcntl command the library uses takes a pointer or an int, which
// the calling convention passes alike.
int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    THROUGH(fcntl, fd, command, argument);
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    THROUGH(mmap, address, length, protection,
            flags, fd, offset);
}

int munmap(void* address, size_t length)
{
    THROUGH(munmap, address, length);
}

}  // extern "C"

#endif
