// The messaging programs' sleep on Linux, which has no other call for it
// than the whole sleep.
#ifndef _WIN32

#include "sleep.h"

void sleep_runtime_ms(unsigned ms)
{
    sleep_kernel_ms(ms);
}

#endif
