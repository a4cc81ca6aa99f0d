// The vesko library: two slots, each one Mailbox, behind eight functions.
// Every function is one mailbox operation on one slot; the mailbox core
// already refuses null names, texts and buffers, zero-fills reads of a closed
// mailbox and bounds every copy by the region.
//
// Calls on different slots touch different state and may come from
// different threads at once; calls on one slot from several threads at once
// are the host's to serialise.
#include "vesko.h"

#include "mailbox.h"
#include "slots.h"

namespace {

// Both closed at load: constant-initialised, so no start-up code runs.
Mailbox slot1;
Mailbox slot2;

// Opening an open slot opens the new mailbox first and releases the old one
// after (mailbox_reopen), so that reopening the name it holds keeps a pending
// text even when the slot is its only holder, and a host that reopens never
// leaks a view or a handle. When the new open fails, the old mailbox is
// released all the same and the slot is closed.
void open_slot(Mailbox* slot, const char* name)
{
    mailbox_reopen(slot, name);
}

}  // namespace

void release_slots()
{
    mailbox_release_at_unload(&slot1);
    mailbox_release_at_unload(&slot2);
}

extern "C" {

void VESKO_CALL Open(const char* name) { open_slot(&slot1, name); }
void VESKO_CALL Open2(const char* name) { open_slot(&slot2, name); }

void VESKO_CALL Close(void) { mailbox_close(&slot1); }
void VESKO_CALL Close2(void) { mailbox_close(&slot2); }

void VESKO_CALL GetSharedMem(char* buffer, int count) { mailbox_read(&slot1, buffer, count); }
void VESKO_CALL GetSharedMem2(char* buffer, int count) { mailbox_read(&slot2, buffer, count); }

void VESKO_CALL SetSharedMem(const char* text) { mailbox_write(&slot1, text); }
void VESKO_CALL SetSharedMem2(const char* text) { mailbox_write(&slot2, text); }

}  // extern "C"
