// The vesko library loaded at run time, as a host that does not link it
// loads it: all eight functions, looked up by their exported names (Windows:
// the decorated stdcall names) and called through the header's pointer
// types. The example answering application, the tests and the memory
// checks' host all load the library through here.
#ifndef VESKO_EXAMPLE_LOADER_H
#define VESKO_EXAMPLE_LOADER_H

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

// Loads the library from path, or, when path is null, finds it as a program
// installed beside it does. Windows: vesko.dll, by the system's search, which
// starts in the program's own folder (bin/); Linux: libvesko.so in lib/
// beside the program's bin/, else by the dynamic loader's search
// (LD_LIBRARY_PATH, ...). Looks all eight functions up. On failure it holds
// nothing and says why in error, when error is not null.
bool load_vesko(LoadedVesko* vesko, const char* path, std::string* error);

// Unloads it (FreeLibrary, dlclose), which releases what its slots still
// hold, and forgets the functions.
void unload_vesko(LoadedVesko* vesko);

// The exported names of one slot's functions, in the order open, close,
// get, set; slot is 1 or 2.
const char* const* vesko_export_names(int slot);

// The platform's side, for loader.cpp: the module from path (null: by the
// search rules above) or null and why, an export by name or null, and the
// module let go.
void* open_vesko_module(const char* path, std::string* error);
void* find_vesko_export(void* module, const char* name);
void close_vesko_module(void* module);

#endif
