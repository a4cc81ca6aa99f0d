// How ask tells that the reply to its request is whole. The mailbox has no
// lock against the answering application, which may be in the middle of
// writing its reply when ask looks: a write copies the text forward over
// the request and zero-fills behind it, so a look can find the reply's start
// followed by the rest of the request, or by zeros. A reply therefore counts
// as whole
//
// - at once when its text ends exactly where its length field says (the
//   status plus N - 2 bytes of payload, then a zero byte or the content's
//   end), unless the request that it replaces ended there too: its last
//   bytes could then still be the request's;
// - once two looks in a row read the same bytes when a zero byte lies
//   inside its payload (bytes that are not zero follow it up to where the
//   length says the text ends) or when its text runs on beyond the length;
// - never while its text ends before the length says with only zeros
//   behind: that is a reply still being written (or one that announces more
//   than it carries, which can't be told apart).
#ifndef VESKO_WHOLE_REPLY_H
#define VESKO_WHOLE_REPLY_H

#include <cstddef>

enum class ReplyKind {
    kNone,       // no reply: the request, nothing, other bytes, a reply's
                 // first 19 bytes not all there yet
    kPartial,    // a reply ending before its length says, zeros behind,
                 // or running on beyond it with the request's own bytes
    kUnsettled,  // counts once the next look reads the same
    kWhole,      // a whole reply
};

struct ReplyLook {
    ReplyKind kind = ReplyKind::kNone;
    bool ok = false;      // the status is "OK"
    int n = 0;            // N as the reply reader reads it
    size_t compared = 0;  // the bytes two looks must read the same
};

// Judges a copy of the whole content (kMailboxSize bytes) taken after
// request, of request_length characters, was posted. A null request (a
// reply found with no request of this ask's under it) compares with
// nothing.
ReplyLook look_for_reply(const char* content, const char* request, size_t request_length);

// Judges the look now after the look before it: a kUnsettled look becomes
// kWhole when the look before found the same bytes.
ReplyLook settle_reply(const char* before, const ReplyLook& look_before, const char* now,
                       const ReplyLook& look_now);

#endif
