// The Linux mailbox's naming and lock rules, for the backend and for the
// programs and tests that look at its objects from outside.
//
// A mailbox "name" of the user with effective id U is the POSIX shared-memory
// object "/vesko-U-name" (the file /dev/shm/vesko-U-name). Two bytes of the
// object carry open-file-description locks (F_OFD_SETLK), never data locks
// on the content:
//
// - kGateByte: taken exclusively by an open or a close while it inspects,
//   resizes or removes the object, so that these steps run one at a time.
//   Every wait for it is bounded by kLockWaitMs.
// - kHolderByte: every holder keeps a shared lock on it for as long as it
//   holds the mailbox. F_OFD_GETLK of an exclusive lock on it, through any
//   descriptor of the object, tells whether anybody holds the mailbox; an
//   object without any such lock (one left by a holder killed with SIGKILL)
//   has no holder and its content is stale.
//
// The last holder's close removes the object's name; an open that finds
// that the name no longer refers to the object it opened (another object, or
// none) starts over.
#ifndef VESKO_MAILBOX_UNIX_H
#define VESKO_MAILBOX_UNIX_H

#ifndef _WIN32

#include <sys/types.h>

#include <cstddef>

constexpr off_t kGateByte = 0;
constexpr off_t kHolderByte = 1;
// Not the backend's own: ask's exchange lock, an exclusive lock on this byte
// held for the whole of one exchange (exchange_lock_unix.cpp).
constexpr off_t kExchangeByte = 2;
// Nor this range: the queue in front of the exchange lock, one exclusive
// lock on one byte for each ask that waits for its turn. It lies far beyond
// the object's content, where nobody else locks.
constexpr off_t kExchangeQueueStart = off_t(1) << 32;
constexpr off_t kExchangeQueueLength = off_t(1) << 48;

// The longest an open or a close waits for the gate, in milliseconds.
constexpr unsigned kLockWaitMs = 2000;

// Where the C library's shm_open keeps the objects: the object "/x" is the
// file kShmDirectory "/x".
constexpr char kShmDirectory[] = "/dev/shm";

// Writes the object's name for a mailbox name ("/vesko-<euid>-<name>") into
// out. False when the mailbox name can't be one: empty, holding a slash, or
// too long for a file name.
bool mailbox_object_name(const char* name, char* out, size_t size);

// Takes, changes (type F_RDLCK or F_WRLCK) or drops (F_UNLCK) fd's
// open-file-description lock on one byte, without waiting. False, with
// errno set, when another description's lock is in the way (EAGAIN) or the
// call fails.
bool mailbox_lock_byte(int fd, off_t byte, short type);

#endif

#endif
