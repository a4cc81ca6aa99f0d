// Program start-up on Windows, where a write to a closed pipe already fails
// with an error instead of a signal.
#ifdef _WIN32

#include "program.h"

#include <windows.h>

#include <cstdio>

const char* program_name = "vesko";

void program_start(const char* name)
{
    program_name = name;
}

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

void time_of_day(char* out)
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    std::snprintf(out, kTimeOfDaySize, "%02u:%02u:%02u.%03u", static_cast<unsigned>(local.wHour),
                  static_cast<unsigned>(local.wMinute), static_cast<unsigned>(local.wSecond),
                  static_cast<unsigned>(local.wMilliseconds));
}

#endif
