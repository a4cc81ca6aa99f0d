#ifndef _WIN32

#include "vesko_loader.h"

#include "process.h"

#include <dlfcn.h>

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
