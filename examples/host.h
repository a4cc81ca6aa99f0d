// What the example answering application needs from its platform: the vesko
// library loaded at run time, and notice of a request to stop.
#ifndef VESKO_EXAMPLE_HOST_H
#define VESKO_EXAMPLE_HOST_H

#include "vesko.h"

// The slot-1 functions of the loaded library; the application uses one
// mailbox only.
struct VeskoLibrary {
    void* module = nullptr;
    VeskoOpenFunction open = nullptr;
    VeskoCloseFunction close = nullptr;
    VeskoGetSharedMemFunction get_shared_mem = nullptr;
    VeskoSetSharedMemFunction set_shared_mem = nullptr;
};

// Opens the null device on every standard stream that is closed (Linux), so
// that nothing opened later, the mailbox included, takes its number and
// receives the log. Called first; the log is then simply lost.
void fill_closed_standard_streams();

// Loads the library and looks its functions up. Windows: vesko.dll, found by
// the system's search, which starts in the program's own folder (bin/);
// Linux: libvesko.so in lib/ beside the program's bin/, else by the dynamic
// loader's search (LD_LIBRARY_PATH, ...). Returns false, holding nothing,
// when the library or one of its functions is missing.
bool load_vesko(VeskoLibrary* library);

// Unloads it; the library releases what its slots still hold.
void unload_vesko(VeskoLibrary* library);

// From now on Ctrl+C and a termination request (SIGTERM, closing the console)
// only set a flag, which stop_requested reports.
void catch_stop_requests();
bool stop_requested();

#endif
