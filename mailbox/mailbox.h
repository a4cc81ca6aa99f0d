// The mailbox: one named block of shared memory, 32767 bytes long, that holds
// one zero-terminated text at a time. Every party of the system meets every
// other party only here.
//
// The record and its four operations are the same on every platform; the
// platform backend (mailbox_win.cpp, mailbox_unix.cpp) provides the named
// object behind them.
#ifndef VESKO_MAILBOX_H
#define VESKO_MAILBOX_H

#include <cstdint>

// The size of every mailbox: 32767 bytes, not 32768.
constexpr int kMailboxSize = 0x7FFF;

// The mailbox that sendreq and waitreply always use.
constexpr char kMailboxName[] = "vesko";

// One opened region as seen by one process. Both fields are null while the
// mailbox is closed, including after an open that failed.
struct Mailbox {
    void* handle = nullptr;  // the platform's handle of the named object
    char* view = nullptr;    // the whole region, mapped read/write
};

// Creates the named region (zero-filled) or attaches to the existing one
// without changing its content. Returns true when the mailbox is open; on
// failure it holds nothing and stays closed.
bool mailbox_open(Mailbox* box, const char* name);

// Releases the view, then the handle, and leaves the mailbox closed. Closing a
// closed mailbox does nothing.
void mailbox_close(Mailbox* box);

// Copies text to the start of the region by the strncpy rule with a bound of
// kMailboxSize, so every byte behind the text becomes zero; a text of
// kMailboxSize bytes or more leaves no terminator in the region. A closed
// mailbox or a null text: no effect.
void mailbox_write(Mailbox* box, const char* text);

// Writes exactly count bytes into buffer: the region's text by the strncpy
// rule, zero bytes behind it. The copy never runs past the region: bytes of
// buffer beyond kMailboxSize are zero. A closed mailbox zero-fills the whole
// count. A count of 0 or less, or a null buffer: nothing is written.
void mailbox_read(const Mailbox* box, char* buffer, int32_t count);

// True while the mailbox holds a region.
inline bool mailbox_is_open(const Mailbox* box) { return box->view != nullptr; }

#endif
