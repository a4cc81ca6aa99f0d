// Test support: the vesko library loaded at run time, as a host that does not
// link it loads it: all eight functions, looked up by their exported names
// (Windows: the decorated stdcall names) and called through the header's
// pointer types. The tests, the peers and the memory checks load the
// library through here.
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
    VeskoSlot slots[2];  // slot 1 (Open, ...), slot 2 (Open2, ...)
};

// Loads the library from path and looks all eight functions up. On failure
// it holds nothing and says why in error, when error is not null.
bool load_vesko(LoadedVesko* vesko, const char* path, std::string* error);

// Loads the build tree's library (vesko_library_path).
bool load_vesko(LoadedVesko* vesko, std::string* error);

// Unloads it (FreeLibrary, dlclose), which releases what its slots still
// hold, and forgets the functions.
void unload_vesko(LoadedVesko* vesko);

// bin/vesko.dll or lib/libvesko.so of the build tree.
std::string vesko_library_path();

// True while the build tree's library is mapped into this process.
bool vesko_is_mapped();

// The exported names of one slot's functions, in the order open, close,
// get, set; slot is 1 or 2.
const char* const* vesko_export_names(int slot);

// The platform's side, for loader_common.cpp: the module from path or null
// and why, an export by name or null, and the module let go.
void* open_vesko_module(const char* path, std::string* error);
void* find_vesko_export(void* module, const char* name);
void close_vesko_module(void* module);

#endif
