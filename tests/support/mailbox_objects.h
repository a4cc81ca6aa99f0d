// Test support (Linux): the mailbox objects as any other program sees them
// in /dev/shm (object_path.h), and their locks, by the rules that every party
// follows, stated here once more on their own, so that a change of the rules
// (which the programs and libraries of another build still follow) fails
// the tests.
#ifndef VESKO_TEST_MAILBOX_OBJECTS_H
#define VESKO_TEST_MAILBOX_OBJECTS_H

#include "object_path.h"

#include <sys/types.h>

#include <string>

// Where the C library's shm_open keeps the objects: the object "/x" is the
// file kShmDirectory "/x".
constexpr char kShmDirectory[] = "/dev/shm";

// The two bytes of an object that carry its locks: the gate, taken by an
// open or a close while it inspects, resizes or removes the object, and the
// byte on which every holder keeps a shared lock.
constexpr off_t kGateByte = 0;
constexpr off_t kHolderByte = 1;

// Takes (F_RDLCK, F_WRLCK) or drops (F_UNLCK) fd's open-file-description
// lock on one byte of the object, without waiting, as the mailbox does.
bool lock_object_byte(int fd, off_t byte, short type);

// True when name's object is there, in use or not.
bool mailbox_object_exists(const std::string& name);

// How many mappings and how many descriptors of this process refer to some
// mailbox's object (/proc/self/maps, /proc/self/fd). They make only calls
// that a child of a threaded process may make before exec.
int mailbox_mappings();
int mailbox_descriptors();

// True while the process has a descriptor or a mapping of some mailbox's
// object.
bool holds_any_mailbox_object();

// A description of name's object of its own with the gate taken, as a
// process stopped in the middle of an open or a close keeps it; -1 when the
// object can't be opened or the gate is taken.
int take_gate(const std::string& name);

#endif
