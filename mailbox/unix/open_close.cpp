// The Linux backend's entry points: mailbox_open, mailbox_reopen,
// mailbox_close and mailbox_release_at_unload, made of the hold (hold.cpp)
// and the records of the list (registry.cpp). Every descriptor and mapping
// that they make or drop, and every change of a Mailbox they hand out,
// happens under the list lock.
#ifndef _WIN32

#include "mailbox_unix.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

// Set by the first mailbox_release_at_unload: an open that another thread
// completes after it releases what it got instead of handing it out.
static bool unloading = false;

// Maps the view of a held object; false when the mapping fails.
static bool map_view(HeldObject* held)
{
    bool locked = lock_list();
    void* view = mmap(nullptr, kMailboxSize, PROT_READ | PROT_WRITE, MAP_SHARED, held->fd, 0);
    held->view = view == MAP_FAILED ? nullptr : static_cast<char*>(view);
    unlock_list(locked);
    return held->view != nullptr;
}

// Puts zero pages of the process's own at view's address, in one step, in
// place of the mapping; false when they can't be had. Threads still reading
// or writing there meanwhile find the content or the zeros. A function of its
// own, which the tsan preset's suppressions name.
__attribute__((noinline)) static bool replace_with_zero_pages(char* view)
{
    return mmap(view, kMailboxSize, PROT_READ | PROT_WRITE,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) != MAP_FAILED;
}

// Takes box's open object (if any) from it, to be closed: box is closed
// from here on, and the view is gone from its address. With keep_memory the
// address keeps zero pages of the process's own instead, which cost nothing
// until written, and box keeps pointing there: a thread that is reading or
// writing the box meanwhile finds the same address at every look. Called
// with the list locked.
static HeldObject* take_from_box(Mailbox* box, bool keep_memory)
{
    HeldObject* held = listed_open(box);
    box->handle = nullptr;
    if (held == nullptr) {
        if (!keep_memory)
            box->view = nullptr;
        return nullptr;
    }
    held->state = HoldState::kClosing;
    held->worker = pthread_self();
    bool kept = keep_memory && replace_with_zero_pages(held->view);
    if (!kept) {
        box->view = nullptr;
        munmap(held->view, kMailboxSize);
    }
    held->view = nullptr;
    return held;
}

// The second half of every close: the hold released, the descriptor closed,
// the record gone. The view is already unmapped or replaced, so nothing of
// this process writes into the content any more. A descriptor that is no
// longer the object's is the host's: it is left alone, and so are the locks
// and the name, which only that descriptor could have released.
static void finish_close(HeldObject* held)
{
    if (!held->lost && !has_its_object(held))
        held->lost = true;
    if (!held->lost && !held->borrowed)
        release_hold(held, kLockWaitMs);
    bool locked = lock_list();
    if (!held->lost && held->fd >= 0)
        close(held->fd);
    take_off_list(held);
    unlock_list(locked);
    std::free(held);
}

bool mailbox_reopen(Mailbox* box, const char* name)
{
    CancelState cancellation = hold_off_cancellation();
    HeldObject* opened = name != nullptr ? start_opening(name) : nullptr;
    bool held = opened != nullptr && take_hold(opened);
    if (held && !map_view(opened)) {
        release_hold(opened, kLockWaitMs);
        close_descriptor(opened);
        held = false;
    }

    // The old object is taken from the box and the new one handed out in
    // one step, which a fork sees either before or after.
    bool locked = lock_list();
    HeldObject* old = take_from_box(box, false);
    bool handed_out = held && !unloading;
    if (handed_out) {
        opened->state = HoldState::kOpen;
        box->handle = opened;
        box->view = opened->view;
    } else if (held) {
        // Unloading: another thread released the slots meanwhile.
        opened->state = HoldState::kClosing;
        munmap(opened->view, kMailboxSize);
        opened->view = nullptr;
    } else if (opened != nullptr) {
        take_off_list(opened);
    }
    unlock_list(locked);

    if (old != nullptr)
        finish_close(old);
    if (held && !handed_out)
        finish_close(opened);
    else if (!held)
        std::free(opened);
    restore_cancellation(cancellation);
    return handed_out;
}

bool mailbox_open(Mailbox* box, const char* name)
{
    box->handle = nullptr;
    box->view = nullptr;
    return mailbox_reopen(box, name);
}

void mailbox_close(Mailbox* box)
{
    CancelState cancellation = hold_off_cancellation();
    bool locked = lock_list();
    HeldObject* held = take_from_box(box, false);
    unlock_list(locked);
    if (held != nullptr)
        finish_close(held);
    restore_cancellation(cancellation);
}

// exit called from a signal handler runs the unload on the thread whose open
// or close the signal interrupted. That call never resumes: what it had
// taken, the gate among it, would keep the unload waiting for a lock of its
// own thread and count as another holder of its mailbox. So its records are
// released first, as a close would, but without waiting for a gate that
// another process keeps: the next open cleans what is left then.
static void release_interrupted_call()
{
    pthread_t self = pthread_self();
    for (;;) {
        HeldObject* found = take_unfinished(self);
        if (found == nullptr)
            return;
        if (found->view != nullptr)
            munmap(found->view, kMailboxSize);
        // An open may have been stopped before it noted its descriptor or
        // the object's identity, and even right after it created the object:
        // the name tells which object it was opening.
        if (found->state == HoldState::kOpening) {
            if (found->fd < 0)
                found->fd = above_standard_streams(
                    shm_open(found->name, O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
            struct stat info;
            if (found->fd >= 0 && is_own_private_object(found->fd, &info)) {
                found->device = info.st_dev;
                found->inode = info.st_ino;
            }
        }
        if (found->fd >= 0 && !found->lost && !found->borrowed && has_its_object(found)) {
            mailbox_lock_byte(found->fd, kGateByte, F_UNLCK);
            release_hold(found, 0);
            close(found->fd);
        }
        std::free(found);
    }
}

// A thread of the host may still be inside a read or a write of the box
// when the process ends: on Linux its other threads run on while the
// library's unload code runs.
void mailbox_release_at_unload(Mailbox* box)
{
    CancelState cancellation = hold_off_cancellation();
    release_interrupted_call();
    bool locked = lock_list();
    unloading = true;
    HeldObject* held = take_from_box(box, true);
    unlock_list(locked);
    if (held != nullptr)
        finish_close(held);
    restore_cancellation(cancellation);
}

#endif
