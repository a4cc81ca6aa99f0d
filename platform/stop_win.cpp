// Stopping on the console's events on Windows.
#ifdef _WIN32

#include "stop.h"

#include <windows.h>

static volatile LONG stop_flag = 0;
// Set on the first stop request, for stop_event.
static HANDLE stop_signalled = nullptr;

// Called on a thread of its own. Ctrl+C and Ctrl+Break only ask the program
// to stop. On closing the console, logoff or shutdown the process ends as
// soon as the handler returns, so it gives the program a moment to finish.
static BOOL WINAPI on_console_event(DWORD event)
{
    InterlockedExchange(&stop_flag, 1);
    if (stop_signalled != nullptr)
        SetEvent(stop_signalled);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(500);
    return TRUE;
}

// The event comes before the handler, so that the handler always finds it.
// Without it (the system refused one) the flag still works, and a wait on
// the event is a wait without it.
void catch_stop_requests()
{
    if (stop_signalled == nullptr)
        stop_signalled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool stop_requested()
{
    return InterlockedCompareExchange(&stop_flag, 0, 0) != 0;
}

void* stop_event()
{
    return stop_signalled;
}

#endif
