// Test support for the exchange lock's queue: what the platform shows of
// the asks that hold or wait for the lock, and starting a program that
// ignores Ctrl+C as a script's background command does.
#ifndef VESKO_TEST_EXCHANGE_QUEUE_H
#define VESKO_TEST_EXCHANGE_QUEUE_H

#include "process.h"

#include <string>
#include <vector>

// How many asks hold or wait for the named mailbox's exchange lock; -1 when
// it can't be seen. Linux: the exchange byte's lock and the tickets of the
// queue. Windows: the handles open to the lock's mutex, beside the one this
// call opens; an ask opens its handle just before it waits.
int asks_in_line(const std::string& name);

// Starts the program with Ctrl+C ignored from its start: SIGINT's
// disposition SIG_IGN on Linux, the console's attribute that ignores Ctrl+C
// on Windows (as for a process started in a new process group).
ChildProcess start_ignoring_interrupt(const std::string& path,
                                      const std::vector<std::string>& args,
                                      const StartOptions& options);

// Something in the way of a mailbox's exchange lock that is not an ask,
// put there by this process, and what peekbox says of it ("" for nothing:
// the lock is free, ask goes through).
struct LockOccupant {
    const char* name;
    std::string said;
};

// This platform's kinds. Linux: a process's record lock on the exchange
// byte. Windows: a mutex whose access list lets nobody in, an event, a
// mapping and a semaphore under the lock's name, a mutex that is open but
// owned by nobody, and one abandoned by a thread that ended holding it.
std::vector<LockOccupant> lock_occupants();

// Puts occupant number index of lock_occupants in the way of the named
// mailbox's lock (whose object must exist on Linux); null when it can't.
// vacate removes it again.
void* occupy_exchange_lock(const std::string& name, size_t index);
void vacate_exchange_lock(void* occupation);

#endif
