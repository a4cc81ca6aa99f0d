// The Linux backend's hold protocol: how an open takes a hold on the object
// under the gate, and how a close releases it, removing the name after the
// last holder (docs/design.md, "The hold protocol").
#ifndef _WIN32

#include "clock.h"
#include "mailbox_unix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

// The hold: the descriptor with the shared lock on kHolderByte, the content
// settled by clear_unheld_and_reserve. False, with no descriptor, when the
// object can't be used or the gate stays taken past kLockWaitMs.
bool take_hold(HeldObject* held)
{
    long long deadline = monotonic_ms() + kLockWaitMs;
    bool repaired = false;
    for (;;) {
        bool locked = lock_list();
        bool opened = open_descriptor(held);
        int why = errno;
        unlock_list(locked);
        if (!opened && why == EACCES && !repaired && repair_own_mode(held)) {
            repaired = true;
            continue;
        }
        if (!opened)
            return false;
        struct stat info;
        if (!is_own_private_object(held->fd, &info))
            break;
        held->device = info.st_dev;
        held->inode = info.st_ino;
        // shm_open gives a new object the mode less the umask: 0400 under
        // "umask 0277", which no other open of the user could then use.
        if ((info.st_mode & 0777) != (S_IRUSR | S_IWUSR) &&
            fchmod(held->fd, S_IRUSR | S_IWUSR) != 0)
            break;
        if (!lock_byte_until(held->fd, kGateByte, F_WRLCK, deadline))
            break;
        if (is_named_here(held)) {
            bool taken = lock_byte_until(held->fd, kHolderByte, F_RDLCK, deadline) &&
                         clear_unheld_and_reserve(held);
            mailbox_lock_byte(held->fd, kGateByte, F_UNLCK);
            if (taken)
                return true;
            break;
        }
        // The last holder removed this object while this open waited for
        // the gate; the name is free or already names a new object.
        mailbox_lock_byte(held->fd, kGateByte, F_UNLCK);
        close_descriptor(held);
        if (monotonic_ms() >= deadline)
            return false;
    }
    close_descriptor(held);
    return false;
}

// The last holder removes the name, as the mapping vanishes with its last
// handle on Windows; the next open creates a fresh object. The content is
// left to the object, which the kernel frees with its last descriptor: a
// process that still maps it (a child whose fork hand-off failed) never
// faults. When the gate can't be had in time, the hold is simply dropped:
// the next open finds no holder and starts afresh all the same.
//
// Both locks are dropped explicitly rather than by the close: a mapping
// keeps its open file description alive, and a child whose hand-off failed
// maps through this one, so its locks would otherwise outlive the close.
void release_hold(const HeldObject* held, unsigned wait_ms)
{
    bool gate = lock_byte_until(held->fd, kGateByte, F_WRLCK, monotonic_ms() + wait_ms);
    if (gate && mailbox_lock_byte(held->fd, kHolderByte, F_WRLCK) && is_named_here(held))
        shm_unlink(held->name);
    mailbox_lock_byte(held->fd, kHolderByte, F_UNLCK);
    if (gate)
        mailbox_lock_byte(held->fd, kGateByte, F_UNLCK);
}

#endif
