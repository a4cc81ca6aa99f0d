// The library peer's commands, shared by its common part and its platform
// backends (library_peer.cpp, library_peer_unix.cpp, library_peer_win.cpp).
#ifndef VESKO_TEST_LIBRARY_PEER_H
#define VESKO_TEST_LIBRARY_PEER_H

#include "loader.h"

// What the peer does before and after a command.
enum class PeerSetup {
    // The build tree's library is loaded and slot 1 opened on the command's
    // first argument; afterwards the slot is closed and the library unloaded.
    kOpen,
    // The same, but the process ends with the slot still open, so that the
    // library's own unload code releases it at exit.
    kOpenAndLeave,
    // The command loads what it needs itself.
    kNothing,
};

struct PeerCommand {
    const char* name;
    int arguments;  // how many follow the command's name
    PeerSetup setup;
    int (*run)(char** args);  // args: the command's arguments
};

// The library that kOpen and kOpenAndLeave load.
extern LoadedVesko vesko;

// This platform's own commands, and how many there are.
const PeerCommand* platform_commands(int* count);

#endif
