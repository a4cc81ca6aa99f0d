// Windows side of the library peer: no commands of its own.
#ifdef _WIN32

#include "library_peer.h"

const PeerCommand* platform_commands(int* count)
{
    *count = 0;
    return nullptr;
}

#endif
