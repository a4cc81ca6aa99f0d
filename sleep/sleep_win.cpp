#ifdef _WIN32

#include "sleep.h"

#include <windows.h>

void sleep_whole_ms(unsigned long ms)
{
    // Sleep() takes a DWORD, in which 0xFFFFFFFF means INFINITE; the caller
    // never passes more than a signed 32-bit maximum.
    Sleep(static_cast<DWORD>(ms));
}

#endif
