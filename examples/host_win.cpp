// Windows side of the example: LoadLibraryA/GetProcAddress by the decorated
// stdcall names, and the console's control handler.
#ifdef _WIN32

#include "host.h"

#include <windows.h>

static volatile LONG stop_flag = 0;

// Called on a thread of its own. Ctrl+C and Ctrl+Break only ask the main loop
// to stop. On closing the console, logoff or shutdown the process ends as
// soon as the handler returns, so it gives the loop a moment to finish.
static BOOL WINAPI on_console_event(DWORD event)
{
    InterlockedExchange(&stop_flag, 1);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(500);
    return TRUE;
}

// Windows hands out handles, not the lowest free number: a closed standard
// stream can't be taken by the mailbox.
void fill_closed_standard_streams()
{
}

template <typename Function>
static bool find(HMODULE module, const char* name, Function* function)
{
    // Through void (*)(void), the one pointer type that any function
    // pointer converts to without a warning.
    FARPROC found = GetProcAddress(module, name);
    *function = reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(found));
    return found != nullptr;
}

bool load_vesko(VeskoLibrary* library)
{
    *library = VeskoLibrary();
    // The search starts in the folder of the program: bin/ holds both.
    HMODULE module = LoadLibraryA("vesko.dll");
    if (module == nullptr)
        return false;
    if (!find(module, "_Open@4", &library->open) || !find(module, "_Close@0", &library->close) ||
        !find(module, "_GetSharedMem@8", &library->get_shared_mem) ||
        !find(module, "_SetSharedMem@4", &library->set_shared_mem)) {
        FreeLibrary(module);
        *library = VeskoLibrary();
        return false;
    }
    library->module = module;
    return true;
}

void unload_vesko(VeskoLibrary* library)
{
    if (library->module != nullptr)
        FreeLibrary(static_cast<HMODULE>(library->module));
    *library = VeskoLibrary();
}

void catch_stop_requests()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool stop_requested()
{
    return InterlockedCompareExchange(&stop_flag, 0, 0) != 0;
}

#endif
