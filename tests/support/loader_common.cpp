// The loader's part that both platforms share: the eight lookups, and the
// build tree's library by default.
#include "loader.h"

// Both platforms' lookups: the names, then the pointer types.
static bool find_functions(LoadedVesko* vesko, std::string* error)
{
    for (int slot = 1; slot <= 2; slot++) {
        const char* const* names = vesko_export_names(slot);
        void* found[4];
        for (int i = 0; i < 4; i++) {
            found[i] = find_vesko_export(vesko->module, names[i]);
            if (found[i] == nullptr) {
                *error = std::string("no export ") + names[i];
                return false;
            }
        }
        VeskoSlot& functions = vesko->slots[slot - 1];
        functions.open = reinterpret_cast<VeskoOpenFunction>(found[0]);
        functions.close = reinterpret_cast<VeskoCloseFunction>(found[1]);
        functions.get = reinterpret_cast<VeskoGetSharedMemFunction>(found[2]);
        functions.set = reinterpret_cast<VeskoSetSharedMemFunction>(found[3]);
    }
    return true;
}

bool load_vesko(LoadedVesko* vesko, const char* path, std::string* error)
{
    std::string ignored;
    if (error == nullptr)
        error = &ignored;
    *vesko = LoadedVesko();
    vesko->module = open_vesko_module(path, error);
    if (vesko->module == nullptr)
        return false;
    if (!find_functions(vesko, error)) {
        unload_vesko(vesko);
        return false;
    }
    return true;
}

bool load_vesko(LoadedVesko* vesko, std::string* error)
{
    return load_vesko(vesko, vesko_library_path().c_str(), error);
}

void unload_vesko(LoadedVesko* vesko)
{
    if (vesko->module != nullptr)
        close_vesko_module(vesko->module);
    *vesko = LoadedVesko();
}
