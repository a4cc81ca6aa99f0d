// The reply side of the message layouts: the writer that an answering
// application uses, and the reader that waitreply uses. Apart from
// message.cpp so that a program that only posts requests links none of it.
#include "mailbox.h"
#include "message.h"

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

bool reply_is_ready(const char* snapshot)
{
    // The head (7 bytes) and the status (2 bytes), each taken as text up to
    // its first zero byte and joined, can only make the 9 characters of the
    // keyword and "OK" when both are whole: a byte-wise comparison of each
    // part is the same test.
    return std::memcmp(snapshot, kReplyKeyword, kReplyKeywordSize) == 0 &&
           std::memcmp(snapshot + kReplyStatusOffset, kStatusOk, kReplyStatusSize) == 0;
}

int reply_length(const char* snapshot)
{
    // Nine digits at most: atoi cannot overflow here.
    char length_text[kReplyLengthSize + 1];
    extract(snapshot, kReplyLengthOffset, kReplyLengthSize, length_text);
    return std::atoi(length_text);
}

size_t reply_payload_length(const char* copy, size_t copy_size, int n)
{
    if (n <= 2 || copy_size <= static_cast<size_t>(kReplyPayloadOffset))
        return 0;
    size_t announced = static_cast<size_t>(n) - 2;
    size_t available = copy_size - kReplyPayloadOffset;
    size_t bound = announced < available ? announced : available;
    const char* start = copy + kReplyPayloadOffset;
    const char* end = static_cast<const char*>(std::memchr(start, '\0', bound));
    return end ? static_cast<size_t>(end - start) : bound;
}

size_t reply_payload(const char* copy, size_t copy_size, int n, char* payload)
{
    size_t length = reply_payload_length(copy, copy_size, n);
    std::memcpy(payload, copy + kReplyPayloadOffset, length);
    payload[length] = '\0';
    return length;
}

bool take_reply(const Mailbox* box, const char* snapshot, char* copy, char* payload,
                size_t* length)
{
    *length = 0;
    payload[0] = '\0';
    int n = reply_length(snapshot);
    if (n <= 2)
        return false;
    long wanted = kReplyStatusOffset + static_cast<long>(n);
    int copy_size = wanted < kMailboxSize ? static_cast<int>(wanted) : kMailboxSize;
    mailbox_read(box, copy, copy_size);
    *length = reply_payload(copy, static_cast<size_t>(copy_size), n, payload);
    return true;
}
