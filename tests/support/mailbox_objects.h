// Test support (Linux): the mailbox objects of this process, as the
// backend's rules name and lock them (mailbox_unix.h).
#ifndef VESKO_TEST_MAILBOX_OBJECTS_H
#define VESKO_TEST_MAILBOX_OBJECTS_H

#include <string>

// True when name's object is there (kShmDirectory), in use or not.
bool mailbox_object_exists(const std::string& name);

// True while the process has a descriptor or a mapping of some mailbox's
// object. It makes only calls that a child of a threaded process may make
// before exec.
bool holds_any_mailbox_object();

// A description of name's object of its own with the gate taken, as a
// process stopped in the middle of an open or a close keeps it; -1 when the
// object can't be opened or the gate is taken.
int take_gate(const std::string& name);

#endif
