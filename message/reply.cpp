// Replies (reply.h): the writer that an answering application uses, and the
// reader that waitreply and ask use. Apart from the request's code so that a
// program that only posts requests links none of it.
#include "reply.h"

#include <cstdlib>
#include <cstring>

// Copies count bytes from offset on, zero bytes included, and terminates the
// copy: the fixed-range cut of the reply reader. As text, the result ends at
// its first zero byte.
static void extract(const char* source, int offset, int count, char* out)
{
    std::memcpy(out, source + offset, count);
    out[count] = '\0';
}

size_t build_reply(const char* status, const char* payload, size_t payload_length,
                   char* reply)
{
    std::memmove(reply + kReplyPayloadOffset, payload, payload_length);
    reply[kReplyPayloadOffset + payload_length] = '\0';
    char field[kLengthFieldWidth + 1];
    format_length_field(static_cast<long>(kReplyStatusSize + payload_length), field);
    std::memcpy(reply, kReplyKeyword, kReplyKeywordSize);
    std::memcpy(reply + kReplyKeywordSize, field, kLengthFieldWidth);
    std::memcpy(reply + kReplyStatusOffset, status, kReplyStatusSize);
    return kReplyPayloadOffset + payload_length;
}

bool reply_is_ready(const char* head)
{
    // The head (7 bytes) and the status (2 bytes), each taken as text up to
    // its first zero byte and joined, can only make the 9 characters of the
    // keyword and "OK" when both are whole: a byte-wise comparison of each
    // part is the same test.
    return std::memcmp(head, kReplyKeyword, kReplyKeywordSize) == 0 &&
           std::memcmp(head + kReplyStatusOffset, kStatusOk, kReplyStatusSize) == 0;
}

int reply_length(const char* head)
{
    // Nine digits at most: atoi cannot overflow here.
    char length_text[kReplyLengthSize + 1];
    extract(head, kReplyLengthOffset, kReplyLengthSize, length_text);
    return std::atoi(length_text);
}

size_t reply_payload_length(const char* content, size_t content_size, int n)
{
    if (n <= 2 || content_size <= static_cast<size_t>(kReplyPayloadOffset))
        return 0;
    size_t announced = static_cast<size_t>(n) - 2;
    size_t available = content_size - kReplyPayloadOffset;
    size_t bound = announced < available ? announced : available;
    const char* start = content + kReplyPayloadOffset;
    const char* end = static_cast<const char*>(std::memchr(start, '\0', bound));
    return end ? static_cast<size_t>(end - start) : bound;
}

size_t reply_payload(const char* content, size_t content_size, int n, char* payload)
{
    size_t length = reply_payload_length(content, content_size, n);
    std::memcpy(payload, content + kReplyPayloadOffset, length);
    payload[length] = '\0';
    return length;
}
