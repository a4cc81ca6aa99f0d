// The mailbox: one named block of shared memory, 32767 bytes long, that holds
// one zero-terminated text at a time. Every party of the system meets every
// other party only here.
//
// The record and its four operations are the same on every platform; the
// platform backend (mailbox_win.cpp, the rooms of unix/) provides the named
// object behind them.
#ifndef VESKO_MAILBOX_H
#define VESKO_MAILBOX_H

#include <cstdint>
#include <cstring>

// The size of every mailbox: 32767 bytes, not 32768.
constexpr int kMailboxSize = 0x7FFF;

// The mailbox that sendreq and waitreply always use.
constexpr char kMailboxName[] = "vesko";

// One opened mailbox as seen by one process. Both fields are null while the
// mailbox is closed, including after an open that failed; the one exception
// is the library's unload on Linux (mailbox_release_at_unload).
//
// handle is the backend's own: on Windows the mapping's HANDLE; on Linux a
// pointer to the backend's record of the held object (its descriptor and
// name, see unix/mailbox_unix.h). Nothing outside the backend reads it.
struct Mailbox {
    void* handle = nullptr;  // the backend's handle of the named object
    char* view = nullptr;    // the whole content, mapped read/write
};

// Creates the named mailbox (its content zero-filled) or attaches to the
// existing one without changing its content. Returns true when the mailbox
// is open; on failure it holds nothing and stays closed.
bool mailbox_open(Mailbox* box, const char* name);

// Releases the view, then the handle, and leaves the mailbox closed. Closing a
// closed mailbox does nothing.
void mailbox_close(Mailbox* box);

// Opens name in box in place of what box holds: the new mailbox is opened
// first and the old one released after, so that reopening the name it holds
// keeps a pending text even when box is its only holder. When the new open
// fails, the old mailbox is released all the same and box is closed. Returns
// true when box is open. box changes in one step, so that a fork by another
// thread meanwhile (Linux) hands the child either the old mailbox or the new
// one, each usable, or a closed box.
bool mailbox_reopen(Mailbox* box, const char* name);

// mailbox_close for the library's unload, while other threads of the
// process may still be reading or writing the box. On Linux, where they run
// on while the process ends, the view's address keeps memory of the
// process's own (zeros, costing nothing until written) in place of the
// mapping, and opens that other threads complete from then on release what
// they got. On Windows, whose threads are gone by then, it is mailbox_close.
void mailbox_release_at_unload(Mailbox* box);

// Linux only: the last step of the library's unload, after
// mailbox_release_at_unload of every box. The fork handlers are let go, once
// no fork is running them, so that no fork of another thread enters the
// library's code once it is unmapped. Windows has no fork and no such step.
void mailbox_finish_unload();

// What a look into a named mailbox found (mailbox_look).
enum class LookState {
    kHeld,     // some process holds the mailbox; the content was read
    kNobody,   // nobody holds it: there is no such mailbox, or only what a
               // holder that ended left behind, which the next open discards
    kRefused,  // an object under the name that mailbox_open would refuse
    kBadName,  // a name the platform can't give to a mailbox
};

// Why an object was refused, in the order the checks are made.
enum class LookRefusal {
    kNone,
    kSymlink,       // Linux: a symbolic link
    kOtherType,     // not shared memory: a FIFO, a directory, an event...
    kNotOwn,        // Linux: another user's object
    kOpenToOthers,  // Linux: other users may read or write it
    kReadOnly,      // it can't be opened for writing, as an open must: its
                    // access list allows reading only (Windows), it is
                    // immutable (Linux; a mode that keeps the user's own
                    // object from writing is repaired by the next open)
    kWrongSize,     // held, but not 32767 usable bytes (Windows: too small,
                    // or pages that are not committed and readable)
    kUnreadable,    // the platform refused to open, map or read it
};

struct MailboxLook {
    LookState state = LookState::kNobody;
    LookRefusal refusal = LookRefusal::kNone;
};

// Looks at the named mailbox without holding it: it never creates the
// object, never writes to it, takes no lock that an open or a close waits
// for, and on Linux never counts as a holder (it reads the object with pread
// instead of mapping it, so that another process's truncation can't fault
// it). On Windows, where any handle keeps a mapping alive, it holds a
// read-only handle and view for the moment of the look only. It applies the
// same refusals as mailbox_open. When the mailbox is held and content is not
// null, it receives a copy of all kMailboxSize bytes of the mailbox.
MailboxLook mailbox_look(const char* name, char* content);

// Copies text to the start of the content by the strncpy rule with a bound of
// kMailboxSize, so every byte behind the text becomes zero; a text of
// kMailboxSize bytes or more leaves no terminator in the content. A closed
// mailbox or a null text: no effect.
void mailbox_write(Mailbox* box, const char* text);

// True while the mailbox is open: its view maps the content.
inline bool mailbox_is_open(const Mailbox* box) { return box->view != nullptr; }

// mailbox_read for every case but a count of 1 to kMailboxSize into a
// buffer from an open mailbox.
void mailbox_read_edges(const Mailbox* box, char* buffer, int32_t count);

// Writes exactly count bytes into buffer: the content's text by the strncpy
// rule, zero bytes behind it. The copy never runs past the content: bytes of
// buffer beyond kMailboxSize are zero. A closed mailbox zero-fills the whole
// count. A count of 0 or less, or a null buffer: nothing is written.
//
// Inline, so that the library's GetSharedMem is its checks and one tail
// call of strncpy, as lean as a bounded copy behind an exported function
// can be. strncpy makes one pass over the source, so a source that another
// process rewrites meanwhile is still read and written within the count.
// A text as long as the count fills buffer with no terminator: that is the
// rule, which GCC's warning of a bound equal to the destination's size,
// where a caller's buffer is an array, would take for a fault (clang, which
// builds the fuzzers, has no such warning).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#endif
inline void mailbox_read(const Mailbox* box, char* buffer, int32_t count)
{
    if (buffer != nullptr && count > 0 && count <= kMailboxSize && mailbox_is_open(box)) {
        std::strncpy(buffer, box->view, static_cast<size_t>(count));
        return;
    }
    mailbox_read_edges(box, buffer, count);
}
#pragma GCC diagnostic pop

#endif
