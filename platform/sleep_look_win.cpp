// The look interval's sleep on Windows. Sleep(1) waits until the next clock
// tick, 15.6 ms by default; a waitable timer created with
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 version 1803 and later)
// keeps to the millisecond without changing the system's tick. The call is
// looked up at run time, so that the program still starts, and imports
// nothing but KERNEL32.dll and msvcrt.dll, where kernel32 lacks it or
// refuses the flag; Sleep is the fallback.
#ifdef _WIN32

#include "sleep.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

using CreateTimerFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);

// The process's one timer, made at the first sleep; null when the system
// has none.
static HANDLE high_resolution_timer()
{
    static bool tried = false;
    static HANDLE timer = nullptr;
    if (!tried) {
        tried = true;
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        FARPROC found = kernel ? GetProcAddress(kernel, "CreateWaitableTimerExW") : nullptr;
        // Through void (*)(): the one cast between function types that GCC
        // takes as meant.
        auto create = reinterpret_cast<CreateTimerFunction>(reinterpret_cast<void (*)()>(found));
        if (create != nullptr)
            timer = create(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                           TIMER_MODIFY_STATE | SYNCHRONIZE);
    }
    return timer;
}

void sleep_look_ms(unsigned ms)
{
    HANDLE timer = high_resolution_timer();
    if (timer != nullptr) {
        // Relative, in units of 100 ns.
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0)
            return;
    }
    Sleep(ms);
}

bool sleep_look_is_high_resolution()
{
    return high_resolution_timer() != nullptr;
}

#endif
