// The time of day on Linux.
#ifndef _WIN32

#include "time_of_day.h"

#include <time.h>

#include <cstdio>

void time_of_day(char* out)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    // The remainders only tell the compiler that every field fits.
    std::snprintf(out, kTimeOfDaySize, "%02u:%02u:%02u.%03u",
                  static_cast<unsigned>(local.tm_hour) % 100,
                  static_cast<unsigned>(local.tm_min) % 100,
                  static_cast<unsigned>(local.tm_sec) % 100,
                  static_cast<unsigned>(now.tv_nsec / 1000000) % 1000);
}

#endif
