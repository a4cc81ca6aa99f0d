#ifdef _WIN32

#include "vesko_loader.h"

#include "process.h"

#include <windows.h>

std::string vesko_library_path()
{
    return build_dir() + "\\bin\\vesko.dll";
}

bool vesko_is_mapped()
{
    return GetModuleHandleA("vesko.dll") != nullptr;
}

#endif
