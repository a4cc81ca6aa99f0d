// Telling a whole reply from one that is still being written (whole_reply.h).
#include "whole_reply.h"
#include "mailbox.h"
#include "reply.h"

#include <cstring>

// Whether bytes [from, to) of the content are still the request's: the
// request reaches as far and holds the same bytes there.
static bool still_request(const char* content, const char* request, size_t request_length,
                          size_t from, size_t to)
{
    return request != nullptr && to <= request_length && from < to &&
           std::memcmp(content + from, request + from, to - from) == 0;
}

ReplyLook look_for_reply(const char* content, const char* request, size_t request_length)
{
    ReplyLook look;
    const size_t size = kMailboxSize;
    const char* zero = static_cast<const char*>(std::memchr(content, '\0', size));
    size_t text_length = zero ? static_cast<size_t>(zero - content) : size;
    if (text_length < static_cast<size_t>(kReplyPayloadOffset) ||
        std::memcmp(content, kReplyKeyword, kReplyKeywordSize) != 0)
        return look;

    look.ok = reply_is_ready(content);
    look.n = reply_length(content);
    // Where the text ends if the length field is right: behind the status
    // at least, and within the content.
    size_t end = kReplyPayloadOffset;
    if (look.n > kReplyStatusSize)
        end = static_cast<size_t>(kReplyStatusOffset) + static_cast<size_t>(look.n);
    if (end > size)
        end = size;

    if (text_length == end) {
        // Ending where the request ended, the last byte tells whether the
        // writer got there: a strncpy writes forward.
        bool ambiguous = end == request_length &&
                         (request == nullptr ||
                          still_request(content, request, request_length, end - 1, end));
        look.kind = ambiguous ? ReplyKind::kUnsettled : ReplyKind::kWhole;
        look.compared = end < size ? end + 1 : size;
    } else if (text_length > end) {
        bool request_behind = text_length == request_length &&
                              still_request(content, request, request_length, end, text_length);
        look.kind = request_behind ? ReplyKind::kPartial : ReplyKind::kUnsettled;
        look.compared = text_length < size ? text_length + 1 : size;
    } else {
        // Bytes that are not zero behind the zero, up to where the text
        // should end (its terminator's place included): a zero inside.
        size_t last = end < size ? end : size - 1;
        bool more = false;
        for (size_t i = text_length + 1; i <= last && !more; i++)
            more = content[i] != '\0';
        look.kind = more ? ReplyKind::kUnsettled : ReplyKind::kPartial;
        look.compared = last + 1;
    }
    return look;
}

ReplyLook settle_reply(const char* before, const ReplyLook& look_before, const char* now,
                       const ReplyLook& look_now)
{
    ReplyLook look = look_now;
    if (look_now.kind == ReplyKind::kUnsettled &&
        look_before.kind == ReplyKind::kUnsettled &&
        look_before.compared == look_now.compared &&
        std::memcmp(before, now, look_now.compared) == 0)
        look.kind = ReplyKind::kWhole;
    return look;
}
