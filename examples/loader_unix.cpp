// Linux side of the loader: dlopen and dlsym.
#ifndef _WIN32

#include "loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

// An installed tree, like the build tree, puts the programs in bin/ and the
// library in lib/.
static std::string library_beside_program()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    self[length] = '\0';
    std::string path(self);
    return path.substr(0, path.find_last_of('/')) + "/../lib/libvesko.so";
}

void* open_vesko_module(const char* path, std::string* error)
{
    void* module = nullptr;
    if (path != nullptr) {
        module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    } else {
        std::string beside = library_beside_program();
        if (!beside.empty())
            module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            module = dlopen("libvesko.so", RTLD_NOW | RTLD_LOCAL);
    }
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

#endif
