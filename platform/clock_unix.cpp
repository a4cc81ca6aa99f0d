// The monotonic clock on Linux.
#ifndef _WIN32

#include "clock.h"

#include <time.h>

long long monotonic_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

#endif
