#ifdef _WIN32

#include "vesko_loader.h"

#include "process.h"

#include <windows.h>

static void* find_export(void* module, const char* name)
{
    FARPROC found = GetProcAddress(static_cast<HMODULE>(module), name);
    return reinterpret_cast<void*>(reinterpret_cast<void (*)(void)>(found));
}

std::string vesko_library_path()
{
    return build_dir() + "\\bin\\vesko.dll";
}

const char* const* vesko_export_names(int slot)
{
    static const char* const slot1[] = {"_Open@4", "_Close@0", "_GetSharedMem@8",
                                        "_SetSharedMem@4"};
    static const char* const slot2[] = {"_Open2@4", "_Close2@0", "_GetSharedMem2@8",
                                        "_SetSharedMem2@4"};
    return slot == 1 ? slot1 : slot2;
}

bool load_vesko(LoadedVesko* vesko, std::string* error)
{
    *vesko = LoadedVesko();
    vesko->module = LoadLibraryA(vesko_library_path().c_str());
    if (vesko->module == nullptr) {
        *error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
        return false;
    }
    if (!find_vesko_functions(vesko, find_export, error)) {
        unload_vesko(vesko);
        return false;
    }
    return true;
}

void unload_vesko(LoadedVesko* vesko)
{
    if (vesko->module != nullptr)
        FreeLibrary(static_cast<HMODULE>(vesko->module));
    *vesko = LoadedVesko();
}

bool vesko_is_mapped()
{
    return GetModuleHandleA("vesko.dll") != nullptr;
}

#endif
