// Whether another process still holds a mailbox, as sendreq asks once it
// has let go of its own hold: when nobody does, the region is gone with the
// request in it.
//
// A look into a mailbox (peekbox's, peekbox -f's every few milliseconds)
// holds the mapping on Windows for a moment, a fraction of a millisecond,
// and a single look that finds the mailbox held may fall into that moment.
// The mailbox therefore counts as held only when kHolderChecks looks,
// kHolderCheckGapMs apart, all find it held. The first look that finds
// nobody ends the checks: a mailbox that nobody holds is gone for good. A
// look stopped in the middle for the whole span (its process suspended, or
// not scheduled for that long) still passes for a holder.
#ifndef VESKO_HOLDERS_H
#define VESKO_HOLDERS_H

#include "mailbox.h"
#include "sleep.h"

constexpr int kHolderChecks = 3;
constexpr unsigned kHolderCheckGapMs = 5;

// look and pause are mailbox_look and the programs' sleep, or their stand-ins.
using LookFunction = MailboxLook (*)(const char* name, char* content);
using PauseFunction = void (*)(unsigned ms);

inline bool held_by_another(const char* name, LookFunction look = mailbox_look,
                            PauseFunction pause = sleep_poll_ms)
{
    for (int check = 0; check < kHolderChecks; check++) {
        if (check > 0)
            pause(kHolderCheckGapMs);
        if (look(name, nullptr).state != LookState::kHeld)
            return false;
    }
    return true;
}

#endif
