// Telling a whole reply from one that is still being written (whole_reply.h).
#include "whole_reply.h"
#include "mailbox.h"
#include "reply.h"

#include <cstring>

// Whether bytes [from, to) of the region are still the request's: the
// request reaches as far and holds the same bytes there.
static bool still_request(const char* region, const char* request, size_t request_length,
                          size_t from, size_t to)
{
    return request != nullptr && to <= request_length && from < to &&
           std::memcmp(region + from, request + from, to - from) == 0;
}

ReplyLook look_for_reply(const char* region, const char* request, size_t request_length)
{
    ReplyLook answer;
    const size_t size = kMailboxSize;
    const char* zero = static_cast<const char*>(std::memchr(region, '\0', size));
    size_t text_length = zero ? static_cast<size_t>(zero - region) : size;
    if (text_length < static_cast<size_t>(kReplyPayloadOffset) ||
        std::memcmp(region, kReplyKeyword, kReplyKeywordSize) != 0)
        return answer;

    answer.ok = reply_is_ready(region);
    answer.n = reply_length(region);
    // Where the text ends if the length field is right: behind the status
    // at least, and within the region.
    size_t end = kReplyPayloadOffset;
    if (answer.n > kReplyStatusSize)
        end = static_cast<size_t>(kReplyStatusOffset) + static_cast<size_t>(answer.n);
    if (end > size)
        end = size;

    if (text_length == end) {
        // Ending where the request ended, the last byte tells whether the
        // writer got there: a strncpy writes forward.
        bool ambiguous = end == request_length &&
                         (request == nullptr ||
                          still_request(region, request, request_length, end - 1, end));
        answer.kind = ambiguous ? ReplyKind::kUnsettled : ReplyKind::kWhole;
        answer.compared = end < size ? end + 1 : size;
    } else if (text_length > end) {
        bool request_behind = text_length == request_length &&
                              still_request(region, request, request_length, end, text_length);
        answer.kind = request_behind ? ReplyKind::kPartial : ReplyKind::kUnsettled;
        answer.compared = text_length < size ? text_length + 1 : size;
    } else {
        // Bytes that are not zero behind the zero, up to where the text
        // should end (its terminator's place included): a zero inside.
        size_t last = end < size ? end : size - 1;
        bool more = false;
        for (size_t i = text_length + 1; i <= last && !more; i++)
            more = region[i] != '\0';
        answer.kind = more ? ReplyKind::kUnsettled : ReplyKind::kPartial;
        answer.compared = last + 1;
    }
    return answer;
}

ReplyLook settle_reply(const char* before, const ReplyLook& answer_before, const char* now,
                     const ReplyLook& answer_now)
{
    ReplyLook answer = answer_now;
    if (answer_now.kind == ReplyKind::kUnsettled &&
        answer_before.kind == ReplyKind::kUnsettled &&
        answer_before.compared == answer_now.compared &&
        std::memcmp(before, now, answer_now.compared) == 0)
        answer.kind = ReplyKind::kWhole;
    return answer;
}
