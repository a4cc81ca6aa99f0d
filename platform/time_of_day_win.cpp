// The time of day on Windows.
#ifdef _WIN32

#include "time_of_day.h"

#include <windows.h>

#include <cstdio>

void time_of_day(char* out)
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    std::snprintf(out, kTimeOfDaySize, "%02u:%02u:%02u.%03u", static_cast<unsigned>(local.wHour),
                  static_cast<unsigned>(local.wMinute), static_cast<unsigned>(local.wSecond),
                  static_cast<unsigned>(local.wMilliseconds));
}

#endif
