// The whole sleep on Linux.
#ifndef _WIN32

#include "sleep.h"

#include <errno.h>
#include <time.h>

void sleep_exact_ms(unsigned long ms)
{
    // nanosleep() stops early when a signal handler runs and reports what is
    // left of the time; the sleep then resumes for the rest.
    struct timespec left = {static_cast<time_t>(ms / 1000),
                            static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

#endif
