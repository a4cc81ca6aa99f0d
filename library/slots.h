// The library's two slots, as the platform backends see them.
#ifndef VESKO_SLOTS_H
#define VESKO_SLOTS_H

// Releases whatever the slots still hold, slot 1 first, each view before its
// handle. Called once when the library is unloaded or the process ends.
void release_slots();

#endif
