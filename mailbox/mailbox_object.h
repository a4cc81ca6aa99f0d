// The Linux mailbox's object as the layers above the backend may use it:
// the exchange (exchange/), which locks bytes of the object of its own, and
// the tests that look at objects from outside. The backend's own rules (the
// bytes it locks, the hold) stay inside it (unix/mailbox_unix.h); how they
// work together is told in docs/design.md, "The hold protocol".
#ifndef VESKO_MAILBOX_OBJECT_H
#define VESKO_MAILBOX_OBJECT_H

#ifndef _WIN32

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>

// Where the C library's shm_open keeps the objects: the object "/x" is the
// file kShmDirectory "/x".
constexpr char kShmDirectory[] = "/dev/shm";

// The backend locks only the bytes below this one: every byte from here on
// is free for the layers above to lock.
constexpr off_t kFirstFreeByte = 2;

// Writes the object's name for a mailbox name ("/vesko-<euid>-<name>") into
// out. False when the mailbox name can't be one: empty, holding a slash, or
// too long for a file name.
bool mailbox_object_name(const char* name, char* out, size_t size);

// Opens the named mailbox's object with flags (O_RDWR, O_RDONLY, O_NONBLOCK)
// when it is one that mailbox_open would accept: a regular file of this
// user's own, open to nobody else, never a symbolic link. It never creates
// the object, and the descriptor lies above the standard streams. -1 with
// errno ENOENT when there is no such object, EPERM when it is not one to
// trust, EINVAL when the name can't be a mailbox's.
int mailbox_object_open(const char* name, int flags);

// True when the mailbox's name refers now to fd's object, and that object is
// still one that mailbox_object_open accepts.
bool mailbox_object_is_named(int fd, const char* name);

// Takes, changes (type F_RDLCK or F_WRLCK) or drops (F_UNLCK) fd's
// open-file-description lock on the bytes [start, start + length), a
// length of 0 meaning up to the end of every file. Without wait it never
// waits: false, with errno EAGAIN, when another description's lock is in
// the way. With wait it blocks until the lock is granted, and a signal
// whose handler does not restart calls ends the wait with errno EINTR.
bool mailbox_object_lock(int fd, short type, off_t start, off_t length, bool wait);

// Asks the kernel which lock stands in the way of a lock of type on
// [start, start + length) through fd (F_OFD_GETLK): *found describes the
// first one (l_pid -1 for an open file description's, the owner's pid for
// a process's record lock), or has l_type F_UNLCK when none does. False,
// with errno set, when the kernel refused to say.
bool mailbox_object_probe(int fd, short type, off_t start, off_t length, struct flock* found);

#endif

#endif
