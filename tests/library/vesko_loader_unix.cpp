#ifndef _WIN32

#include "vesko_loader.h"

#include "process.h"

#include <dlfcn.h>

std::string vesko_library_path()
{
    return build_dir() + "/lib/libvesko.so";
}

const char* const* vesko_export_names(int slot)
{
    static const char* const slot1[] = {"Open", "Close", "GetSharedMem", "SetSharedMem"};
    static const char* const slot2[] = {"Open2", "Close2", "GetSharedMem2", "SetSharedMem2"};
    return slot == 1 ? slot1 : slot2;
}

bool load_vesko(LoadedVesko* vesko, std::string* error)
{
    *vesko = LoadedVesko();
    vesko->module = dlopen(vesko_library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (vesko->module == nullptr) {
        *error = dlerror();
        return false;
    }
    if (!find_vesko_functions(vesko, dlsym, error)) {
        unload_vesko(vesko);
        return false;
    }
    return true;
}

void unload_vesko(LoadedVesko* vesko)
{
    if (vesko->module != nullptr)
        dlclose(vesko->module);
    *vesko = LoadedVesko();
}

bool vesko_is_mapped()
{
    void* module = dlopen(vesko_library_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr)
        return false;
    dlclose(module);
    return true;
}

#endif
