// msvcrt's _sleep, the messaging programs' sleep on Windows.
#ifdef _WIN32

#include "sleep.h"

#include <stdlib.h>

// _sleep, which msvcrt's headers mark deprecated, is a thin wrapper of Sleep
// with the same resolution of 10-20 ms.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void sleep_poll_ms(unsigned ms)
{
    _sleep(ms);
}
#pragma GCC diagnostic pop

#endif
