// The library's two slots, as the platform backends see them.
#ifndef VESKO_SLOTS_H
#define VESKO_SLOTS_H

// Releases whatever the slots still hold, slot 1 first, each view before its
// handle. Called once when the library is unloaded or the process ends; on
// Linux other threads of the host may still be reading or writing a slot
// then, and never fault (mailbox_release_at_unload).
void release_slots();

#endif
