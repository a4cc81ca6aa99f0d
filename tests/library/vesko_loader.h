// Test host side of the vesko library: it is loaded at run time from the
// build tree and called only through the functions it exports, looked up by
// their exported names (Windows: the decorated stdcall names) and called
// through the header's pointer types.
#ifndef VESKO_TEST_LOADER_H
#define VESKO_TEST_LOADER_H

#include "vesko.h"

#include <string>

// One slot's four functions.
struct VeskoSlot {
    VeskoOpenFunction open = nullptr;
    VeskoCloseFunction close = nullptr;
    VeskoGetSharedMemFunction get = nullptr;
    VeskoSetSharedMemFunction set = nullptr;
};

struct LoadedVesko {
    void* module = nullptr;
    VeskoSlot slots[2];  // slot 1, slot 2
};

// bin/vesko.dll or lib/libvesko.so of the build tree.
std::string vesko_library_path();

// The exported names of one slot's functions, in the order open, close,
// get, set; slot is 1 or 2.
const char* const* vesko_export_names(int slot);

// Loads the library and looks all eight functions up. On failure it holds
// nothing and says why in error.
bool load_vesko(LoadedVesko* vesko, std::string* error);

// Unloads it (FreeLibrary, dlclose) and forgets the functions.
void unload_vesko(LoadedVesko* vesko);

// True while the library is mapped into this process.
bool vesko_is_mapped();

// For the backends: fills the slots from the loaded module through lookup,
// which returns an export by name or null.
bool find_vesko_functions(LoadedVesko* vesko, void* (*lookup)(void*, const char*),
                          std::string* error);

#endif
