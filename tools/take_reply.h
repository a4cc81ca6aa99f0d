// How waitreply takes a reply out of the mailbox: the read that the reply's
// layout asks for (reply.h), in one place for waitreply and the tests that
// check it. The formats read only the content they are given; the read of
// the mailbox is the program's.
#ifndef VESKO_TAKE_REPLY_H
#define VESKO_TAKE_REPLY_H

#include "layout.h"
#include "mailbox.h"
#include "reply.h"

#include <cstddef>

// Takes the reply that head (kReplyHeadSize bytes) showed ready out of box:
// N from head; when N is greater than 2, a copy of the first 17 + N bytes of
// the content read now (bounded by the mailbox, so a larger N can't run past
// it) into content, and the payload cut from that copy into payload, as text
// up to its first zero byte. content holds kMailboxSize bytes, payload
// kMailboxSize + 1. Returns false, reading nothing, when N is 2 or less: the
// reply carries no payload. *length receives the payload's length.
inline bool take_reply(const Mailbox* box, const char* head, char* content, char* payload,
                       size_t* length)
{
    *length = 0;
    payload[0] = '\0';
    int n = reply_length(head);
    if (n <= 2)
        return false;
    long wanted = kReplyStatusOffset + static_cast<long>(n);
    int content_size = wanted < kMailboxSize ? static_cast<int>(wanted) : kMailboxSize;
    mailbox_read(box, content, content_size);
    *length = reply_payload(content, static_cast<size_t>(content_size), n, payload);
    return true;
}

#endif
