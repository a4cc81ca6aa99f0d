// vesko.dll's entry point. Only the process-detach notification does any
// work: the DLL is unloaded or the process ends, and the slots are released.
// Attach and thread notifications do nothing; every notification succeeds.
#ifdef _WIN32

#include "slots.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH)
        release_slots();
    return TRUE;
}

#endif
