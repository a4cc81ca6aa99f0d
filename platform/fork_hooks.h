// Linux: fork handlers of code that may be unloaded, run by code that never is.
//
// The C library lets go of its own lock while it runs each fork handler, so
// a fork in one thread may be inside, or about to enter, a handler of a
// shared object that dlclose is unmapping in another thread: pthread_atfork
// is unsound for a library that a host may unload. So the library registers
// its handlers here. This code is never unloaded: the programs link it in,
// and libvesko.so gets it from libvesko-fork.so, which it needs (DT_NEEDED,
// found beside it through its RUNPATH $ORIGIN) and which is linked with
// -z nodelete. It registers handlers of its own with pthread_atfork once,
// and they run the registered ones under a lock of its own, held from the
// prepare to the return of the fork. fork_hooks_remove takes that lock, so
// it waits for a fork that is running the handlers, and once it returns no
// fork enters them again: the unload removes them last, and its code may
// then go.
//
// The lock says which thread has it at every instruction (the thread's id
// is the lock word), so that exit called from a signal handler that
// interrupted its own thread while it had the lock does not wait for it.
#ifndef VESKO_FORK_HOOKS_H
#define VESKO_FORK_HOOKS_H

extern "C" {

typedef void (*ForkHandler)(void);

// Adds three handlers, run as pthread_atfork's are: prepare before the fork
// (the last added first), parent and child after it (the first added
// first). False when every place is taken (more copies of the library
// loaded at once than kForkHookPlaces in fork_hooks_unix.cpp): the caller
// then registers with pthread_atfork itself.
bool vesko_fork_hooks_add(ForkHandler prepare, ForkHandler parent, ForkHandler child);

// Removes the handlers added with this prepare handler, once no fork is
// running them; nothing when there are none.
void vesko_fork_hooks_remove(ForkHandler prepare);
}

#endif
