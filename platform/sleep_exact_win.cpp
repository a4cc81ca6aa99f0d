// kernel32's Sleep, tavlen's sleep on Windows. It is a file of its own so
// that tavlen, which links only this one, imports nothing of msvcrt's
// _sleep.
#ifdef _WIN32

#include "sleep.h"

#include <windows.h>

void sleep_exact_ms(unsigned long ms)
{
    // Sleep() takes a DWORD, in which 0xFFFFFFFF means INFINITE; the caller
    // never passes more than a signed 32-bit maximum.
    Sleep(static_cast<DWORD>(ms));
}

#endif
