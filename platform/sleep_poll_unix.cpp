// The messaging programs' sleep on Linux, which has no other call for it
// than the whole sleep.
#ifndef _WIN32

#include "sleep.h"

void sleep_poll_ms(unsigned ms)
{
    sleep_exact_ms(ms);
}

#endif
