// What a look into a mailbox tells a person (description.h): the kind of
// text it holds and its parts, and the one escaping of mailbox bytes in
// diagnostics.
#include "description.h"

#include "reply.h"

#include <cstring>

static bool starts_with(const char* text, size_t length, const char* prefix, size_t prefix_length)
{
    return length >= prefix_length && std::memcmp(text, prefix, prefix_length) == 0;
}

ContentDescription describe_content(const char* content, size_t size)
{
    ContentDescription description;
    const char* end = static_cast<const char*>(std::memchr(content, '\0', size));
    description.text_length = end ? static_cast<size_t>(end - content) : size;
    size_t length = description.text_length;
    for (size_t i = length + 1; i < size && !description.bytes_behind; i++)
        description.bytes_behind = content[i] != '\0';
    if (length == 0)
        return description;

    if (starts_as_request(content, length)) {
        description.kind = ContentKind::kRequest;
        description.field = content + kRequestKeywordSize;
        description.field_length = kLengthFieldWidth;
        long long value = 0;
        for (int i = 0; i < kLengthFieldWidth; i++)
            value = value * 10 + (description.field[i] - '0');
        description.announced = value - kLengthFieldBase;
        description.body_length = length - kRequestBodyOffset;
        description.has_parts = parse_request(content, size, &description.parts);
        return description;
    }

    if (starts_with(content, length, kReplyKeyword, kReplyKeywordSize)) {
        // Every reader copies the content as text (the strncpy rule), so
        // what lies behind the text's first zero byte reads as zeros: the
        // reply is taken from a head copied that way, as waitreply copies
        // it, and its status and payload end with the text.
        char head[kReplyHeadSize];
        std::memset(head, 0, sizeof head);
        std::memcpy(head, content, length < sizeof head ? length : sizeof head);
        description.kind = ContentKind::kReply;
        description.field = content + kReplyKeywordSize;
        size_t field_end = length < static_cast<size_t>(kReplyStatusOffset)
                               ? length : static_cast<size_t>(kReplyStatusOffset);
        description.field_length = field_end - kReplyKeywordSize;
        description.n = reply_length(head);
        description.status = content + kReplyStatusOffset;
        size_t status_end = length < static_cast<size_t>(kReplyPayloadOffset)
                                ? length : static_cast<size_t>(kReplyPayloadOffset);
        description.status_length = status_end > static_cast<size_t>(kReplyStatusOffset)
                                        ? status_end - kReplyStatusOffset : 0;
        description.ready = reply_is_ready(head);
        description.payload = content + kReplyPayloadOffset;
        description.payload_length = reply_payload_length(content, length, description.n);
        return description;
    }

    description.kind = ContentKind::kOther;
    return description;
}

size_t escape_bytes(const char* bytes, size_t length, char* out)
{
    static const char kHexDigits[] = "0123456789abcdef";
    size_t at = 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\\') {
            out[at++] = '\\';
            out[at++] = '\\';
        } else if (byte >= 0x20 && byte < 0x7f && byte != '"') {
            out[at++] = static_cast<char>(byte);
        } else {
            out[at++] = '\\';
            out[at++] = 'x';
            out[at++] = kHexDigits[byte >> 4];
            out[at++] = kHexDigits[byte & 0xf];
        }
    }
    out[at] = '\0';
    return at;
}
