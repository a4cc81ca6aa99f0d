// The Linux backend's internal header: what its rooms share. Included by the
// rooms below and by the backend's own unit tests (tests/mailbox/) only;
// the layers above use mailbox.h and mailbox_object.h. How the backend
// works (names, holders, the gate, the hold, the fork hand-off, what it
// withstands) is told once, in docs/design.md, "Linux" ("The hold protocol",
// "Under hostile conditions").
//
// The rooms, one job each:
//
//   object.cpp      the object's name, identity and descriptor checks; its
//                   storage: the reserve, the fresh content, the mode repair
//   locks.cpp       the byte locks and the bounded wait for one
//   hold.cpp        the hold protocol: taking a hold, releasing it
//   registry.cpp    the list of held objects, its lock, cancellation held
//                   off, and the fork hand-off, whose handlers outlive the
//                   library's unload (fork_hooks.h) until
//                   mailbox_finish_unload
//   open_close.cpp  the entry points: open, reopen, close, the unload
//   look.cpp        the read-only look (mailbox_look)
//
// The process-wide state belongs to one room each: registry.cpp keeps the
// list (held_objects), its lock (list_owner, list_waiters, list_releases),
// the fork handlers' registration (fork_handlers_once) and the fork's
// state between prepare and return (fork_locked, fork_cancellation);
// open_close.cpp keeps unloading. The other rooms reach them only through
// the calls declared here.
#ifndef VESKO_MAILBOX_UNIX_H
#define VESKO_MAILBOX_UNIX_H

#ifndef _WIN32

#include "mailbox.h"
#include "mailbox_object.h"

#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The two bytes of the object that the backend locks, never data locks on
// the content: the gate, taken exclusively by an open or a close while it
// inspects, resizes or removes the object; the holder byte, on which every
// holder keeps a shared lock while it holds the mailbox.
constexpr off_t kGateByte = 0;
constexpr off_t kHolderByte = 1;
static_assert(kHolderByte < kFirstFreeByte, "the backend's bytes lie below the free ones");

// The longest an open or a close waits for the gate, in milliseconds.
constexpr unsigned kLockWaitMs = 2000;

// ---- locks.cpp

// Takes, changes (type F_RDLCK or F_WRLCK) or drops (F_UNLCK) fd's
// open-file-description lock on one byte, without waiting. False, with
// errno set, when another description's lock is in the way (EAGAIN) or the
// call fails.
bool mailbox_lock_byte(int fd, off_t byte, short type);

// mailbox_lock_byte, retried with short sleeps until deadline (monotonic_ms
// of clock.h).
bool lock_byte_until(int fd, off_t byte, short type, long long deadline);

// ---- registry.cpp: the records

// Where a held object is in its life. Only an open one is handed out
// through a Mailbox; the others belong to an open or a close in progress.
enum class HoldState { kOpening, kOpen, kClosing };

// What Mailbox::handle points to while the mailbox is open: the held object.
// Every object that this process holds or is opening or closing is on one
// list, for the fork hand-off.
//
// Its state flags, and who writes them: state, by start_opening (kOpening,
// before the record is on the list), then by mailbox_reopen and
// take_from_box (kOpen, kClosing) under the list lock; borrowed, by the
// child's return from fork (after_fork_in_child); lost, by prepare_fork on
// an open record and by finish_close on the record it closes, once they
// find the descriptor no longer the object's. The fork handlers,
// finish_close and the unload's release_interrupted_call read them.
struct HeldObject {
    HoldState state;
    int fd;                   // this process's own description, never 0, 1
                              // or 2; -1 while there is none
    char* view;               // the mapping, made through fd, or null
    dev_t device;             // the object fd was opened on, once it is
    ino_t inode;
    int handoff_fd;           // between fork's prepare and its return: the
    void* handoff_view;       // child's new description and a mapping through
                              // it, or -1 and MAP_FAILED
    bool borrowed;            // the hand-off failed: the description is the
                              // parent's, so no lock of it may be touched
    bool lost;                // fd no longer refers to the object (the host
                              // closed it): nothing of it may be touched
    pthread_t worker;         // while opening or closing: the thread doing it
    HeldObject* next;
    char name[NAME_MAX + 2];  // the object's name (mailbox_object_name), for
                              // the last close
};

// Every open and close runs between hold_off_cancellation and
// restore_cancellation: a cancellation request waits for the end of the
// call, deferred or asynchronous.
struct CancelState {
    int state;
    uint64_t mask;  // the kernel's signal mask: bit N - 1 for signal N
};
CancelState hold_off_cancellation();
void restore_cancellation(const CancelState& previous);

// The list lock, held only for a few calls that never wait. True when the
// lock was taken; unlock_list is given that result.
bool lock_list();
void unlock_list(bool locked);

// A new record on the list, for an open in progress; null when there is no
// memory or the name can't be a mailbox's.
HeldObject* start_opening(const char* name);

// Removes held from the list. Called with the list locked.
void take_off_list(const HeldObject* held);

// The open one of the list that box hands out, or null. Called with the
// list locked.
HeldObject* listed_open(const Mailbox* box);

// Takes off the list a record that worker's open or close left in
// progress, and returns it; null when there is none.
HeldObject* take_unfinished(pthread_t worker);

// ---- object.cpp

// True when fd is a regular file of this user's own, open to nobody else;
// info receives what fstat found.
bool is_own_private_object(int fd, struct stat* info);

// True while held's descriptor still refers to the object it was opened on.
bool has_its_object(const HeldObject* held);

// True when the object's name refers to held's object.
bool is_named_here(const HeldObject* held);

// Moves a descriptor to 3 or above; closes fd and returns -1 when it can't
// be moved.
int above_standard_streams(int fd);

// Opens held's object, creating it when the name is free, as held's
// descriptor; closes it again.
bool open_descriptor(HeldObject* held);
void close_descriptor(HeldObject* held);

// Makes the held object's content fresh when nobody else holds it, and
// reserves its storage.
bool clear_unheld_and_reserve(const HeldObject* held);

// Gives the user's own object that a umask left unusable the mode 0600.
bool repair_own_mode(const HeldObject* held);

// ---- hold.cpp

// Opens held's object and takes a hold on it; false, with no descriptor,
// when it can't.
bool take_hold(HeldObject* held);

// Releases held's hold, removing the name when it was the last, waiting at
// most wait_ms for the gate.
void release_hold(const HeldObject* held, unsigned wait_ms);

#endif

#endif
