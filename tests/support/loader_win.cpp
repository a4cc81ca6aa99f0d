// Windows side of the loader: LoadLibraryA and GetProcAddress, by the
// decorated stdcall names that both DLLs export.
#ifdef _WIN32

#include "loader.h"

#include "process.h"

#include <windows.h>

void* open_vesko_module(const char* path, std::string* error)
{
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr)
        *error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
    return module;
}

void* find_vesko_export(void* module, const char* name)
{
    // Through void (*)(void), the one pointer type that any function
    // pointer converts to without a warning.
    FARPROC found = GetProcAddress(static_cast<HMODULE>(module), name);
    return reinterpret_cast<void*>(reinterpret_cast<void (*)(void)>(found));
}

void close_vesko_module(void* module)
{
    FreeLibrary(static_cast<HMODULE>(module));
}

const char* const* vesko_export_names(int slot)
{
    static const char* const slot1[] = {"_Open@4", "_Close@0", "_GetSharedMem@8",
                                        "_SetSharedMem@4"};
    static const char* const slot2[] = {"_Open2@4", "_Close2@0", "_GetSharedMem2@8",
                                        "_SetSharedMem2@4"};
    return slot == 1 ? slot1 : slot2;
}

std::string vesko_library_path()
{
    return build_dir() + "\\bin\\vesko.dll";
}

bool vesko_is_mapped()
{
    return GetModuleHandleA("vesko.dll") != nullptr;
}

#endif
