// Replies: the writer that an answering application uses, and the reader
// that waitreply and ask use (layout.h gives the layout).
#ifndef VESKO_REPLY_H
#define VESKO_REPLY_H

#include "layout.h"

#include <cstddef>

// Writes the reply "RETURN:" + length field + status + payload into reply
// and terminates it; status is kReplyStatusSize characters (kStatusOk for a
// successful reply). reply holds at least kReplyPayloadOffset +
// payload_length + 1 bytes. The payload may already lie at reply +
// kReplyPayloadOffset, so that a reply can be built in place. Returns the
// length of the reply.
size_t build_reply(const char* status, const char* payload, size_t payload_length,
                   char* reply);

// The ready test: bytes 0-6 and 17-18 of the head, each as text up to its
// first zero byte, joined, equal "RETURN:OK". head holds at least
// kReplyHeadSize bytes.
bool reply_is_ready(const char* head);

// N, the length of status plus payload: bytes 8-16 of the head read by the
// rules of atoi (blanks, one sign, digits up to the first other byte, 0 when
// there are none). It is trusted, not compared with the text.
int reply_length(const char* head);

// The length of the payload that the reply reader cuts from content for n:
// at most n - 2 bytes from offset 19 on, bounded by content_size, up to the
// first zero byte; 0 with n of 2 or less.
size_t reply_payload_length(const char* content, size_t content_size, int n);

// Cuts the payload from a copy of the content of content_size bytes for the
// length n: the n - 2 bytes from offset 19 on, bounded by content_size, as
// text up to their first zero byte. payload holds at least content_size -
// kReplyPayloadOffset + 1 bytes. Returns the payload's length; with n of 2
// or less it is empty.
size_t reply_payload(const char* content, size_t content_size, int n, char* payload);

#endif
