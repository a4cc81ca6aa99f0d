#ifdef _WIN32

#include "sleep.h"

#include <stdlib.h>
#include <windows.h>

void sleep_whole_ms(unsigned long ms)
{
    // Sleep() takes a DWORD, in which 0xFFFFFFFF means INFINITE; the caller
    // never passes more than a signed 32-bit maximum.
    Sleep(static_cast<DWORD>(ms));
}

// msvcrt's _sleep, which its headers mark deprecated, is a thin wrapper of
// Sleep with the same resolution of 10-20 ms.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void sleep_interval_ms(unsigned ms)
{
    _sleep(ms);
}
#pragma GCC diagnostic pop

#endif
