// The look interval's sleep on Linux: nanosleep, which keeps to the
// microsecond.
#ifndef _WIN32

#include "sleep.h"

void sleep_look_ms(unsigned ms)
{
    sleep_exact_ms(ms);
}

bool sleep_look_is_high_resolution()
{
    return true;
}

#endif
