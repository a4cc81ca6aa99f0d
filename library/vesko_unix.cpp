// libvesko.so's unload hook: when the library is unloaded (dlclose) or the
// process ends normally, the slots are released, as vesko.dll does on its
// process-detach notification. Then the fork handlers go, last, once no
// fork of another thread runs them: dlclose unmaps the code after this.
#ifndef _WIN32

#include "mailbox.h"
#include "slots.h"

__attribute__((destructor)) static void release_at_unload()
{
    release_slots();
    mailbox_finish_unload();
}

#endif
