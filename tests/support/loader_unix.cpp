// Linux side of the loader: dlopen and dlsym.
#ifndef _WIN32

#include "loader.h"

#include "process.h"

#include <dlfcn.h>

void* open_vesko_module(const char* path, std::string* error)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        *error = why != nullptr ? why : "dlopen failed";
    }
    return module;
}

void* find_vesko_export(void* module, const char* name)
{
    return dlsym(module, name);
}

void close_vesko_module(void* module)
{
    dlclose(module);
}

const char* const* vesko_export_names(int slot)
{
    static const char* const slot1[] = {"Open", "Close", "GetSharedMem", "SetSharedMem"};
    static const char* const slot2[] = {"Open2", "Close2", "GetSharedMem2", "SetSharedMem2"};
    return slot == 1 ? slot1 : slot2;
}

std::string vesko_library_path()
{
    return build_dir() + "/lib/libvesko.so";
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
