#include "vesko_loader.h"

#include "process.h"

// Both platforms' lookups: the names, then the pointer types.
bool find_vesko_functions(LoadedVesko* vesko, void* (*lookup)(void*, const char*),
                          std::string* error)
{
    for (int slot = 1; slot <= 2; slot++) {
        const char* const* names = vesko_export_names(slot);
        void* found[4];
        for (int i = 0; i < 4; i++) {
            found[i] = lookup(vesko->module, names[i]);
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
