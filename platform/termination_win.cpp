// Stopping on the console's events on Windows.
#ifdef _WIN32

#include "termination.h"

#include <windows.h>

static volatile LONG stop_flag = 0;

// Called on a thread of its own. Ctrl+C and Ctrl+Break only ask the program
// to stop. On closing the console, logoff or shutdown the process ends as
// soon as the handler returns, so it gives the program a moment to finish.
static BOOL WINAPI on_console_event(DWORD event)
{
    InterlockedExchange(&stop_flag, 1);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(500);
    return TRUE;
}

void catch_termination()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool termination_requested()
{
    return InterlockedCompareExchange(&stop_flag, 0, 0) != 0;
}

#endif
