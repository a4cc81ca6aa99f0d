// What a look into a mailbox tells a person: the kind of text it holds and
// its parts, and the one escaping of mailbox bytes in diagnostics.
#include "message.h"

#include <cstring>

static bool starts_with(const char* text, size_t length, const char* prefix, size_t prefix_length)
{
    return length >= prefix_length && std::memcmp(text, prefix, prefix_length) == 0;
}

static bool all_digits(const char* text, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

ContentView describe_content(const char* bytes, size_t size)
{
    ContentView view;
    const char* end = static_cast<const char*>(std::memchr(bytes, '\0', size));
    view.text_length = end ? static_cast<size_t>(end - bytes) : size;
    size_t length = view.text_length;
    for (size_t i = length + 1; i < size && !view.bytes_behind; i++)
        view.bytes_behind = bytes[i] != '\0';
    if (length == 0)
        return view;

    if (starts_with(bytes, length, kRequestKeyword, kRequestKeywordSize) &&
        length >= static_cast<size_t>(kRequestBodyOffset) &&
        all_digits(bytes + kRequestKeywordSize, kLengthFieldWidth)) {
        view.kind = ContentKind::kRequest;
        view.field = bytes + kRequestKeywordSize;
        view.field_length = kLengthFieldWidth;
        long long value = 0;
        for (int i = 0; i < kLengthFieldWidth; i++)
            value = value * 10 + (view.field[i] - '0');
        view.announced = value - kLengthFieldBase;
        view.body_length = length - kRequestBodyOffset;
        view.has_parts = parse_request(bytes, size, &view.parts);
        return view;
    }

    if (starts_with(bytes, length, kReplyKeyword, kReplyKeywordSize)) {
        // Every reader copies the region as text (the strncpy rule), so
        // what lies behind the text's first zero byte reads as zeros: the
        // reply is taken from a snapshot made that way, as waitreply makes
        // it, and its status and payload end with the text.
        char snapshot[kReplySnapshotSize];
        std::memset(snapshot, 0, sizeof snapshot);
        std::memcpy(snapshot, bytes, length < sizeof snapshot ? length : sizeof snapshot);
        view.kind = ContentKind::kReply;
        view.field = bytes + kReplyKeywordSize;
        size_t field_end = length < static_cast<size_t>(kReplyStatusOffset)
                               ? length : static_cast<size_t>(kReplyStatusOffset);
        view.field_length = field_end - kReplyKeywordSize;
        view.n = reply_length(snapshot);
        view.status = bytes + kReplyStatusOffset;
        size_t status_end = length < static_cast<size_t>(kReplyPayloadOffset)
                                ? length : static_cast<size_t>(kReplyPayloadOffset);
        view.status_length = status_end > static_cast<size_t>(kReplyStatusOffset)
                                 ? status_end - kReplyStatusOffset : 0;
        view.ready = reply_is_ready(snapshot);
        view.payload = bytes + kReplyPayloadOffset;
        view.payload_length = reply_payload_length(bytes, length, view.n);
        return view;
    }

    view.kind = ContentKind::kOther;
    return view;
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
