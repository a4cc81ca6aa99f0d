// libvesko.so's unload hook: when the library is unloaded (dlclose) or the
// process ends normally, the slots are released, as vesko.dll does on its
// process-detach notification.
#ifndef _WIN32

#include "slots.h"

__attribute__((destructor)) static void release_at_unload()
{
    release_slots();
}

#endif
