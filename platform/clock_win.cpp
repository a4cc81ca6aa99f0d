// The monotonic clock on Windows.
#ifdef _WIN32

#include "clock.h"

#include <windows.h>

// The performance counter rather than GetTickCount, whose resolution is one
// clock tick. The division is split so that the product can't overflow.
long long monotonic_ms()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<long long>(now.QuadPart / frequency.QuadPart * 1000 +
                                  now.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
}

#endif
