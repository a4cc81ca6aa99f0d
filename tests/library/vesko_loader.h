// Test host side of the vesko library: the build tree's library, loaded at
// run time through the examples' loader (loader.h), called only through the
// functions it exports.
#ifndef VESKO_TEST_LOADER_H
#define VESKO_TEST_LOADER_H

#include "loader.h"

#include <string>

// bin/vesko.dll or lib/libvesko.so of the build tree.
std::string vesko_library_path();

// Loads the build tree's library and looks all eight functions up. On
// failure it holds nothing and says why in error.
inline bool load_vesko(LoadedVesko* vesko, std::string* error)
{
    return load_vesko(vesko, vesko_library_path().c_str(), error);
}

// True while the library is mapped into this process.
bool vesko_is_mapped();

#endif
