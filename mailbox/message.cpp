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

void format_length_field(long length, char* field)
{
    // Decimal digits of base + length, as _ltoa writes them: for every length
    // below the base that is "1" and nine digits.
    unsigned long value = static_cast<unsigned long>(kLengthFieldBase + length);
    char digits[kLengthFieldWidth + 1];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < kLengthFieldWidth);
    for (int i = 0; i < count; i++)
        field[i] = digits[count - 1 - i];
    field[count] = '\0';
}

bool build_request(const char* const* args, int count, char* request)
{
    std::memset(request, 0, kRequestBufferSize);
    if (count < 1 || args[0] == nullptr)
        return false;

    char body[kBodyBufferSize] = {};
    size_t length = 0;
    for (int i = 0; i < count; i++) {
        const char* part = args[i] ? args[i] : "";
        size_t part_length = std::strlen(part);
        size_t separator_length = i == 0 ? sizeof kBodySeparator - 1 : 0;
        if (part_length + separator_length > kMaxBodyLength - length)
            return false;
        std::memcpy(body + length, part, part_length);
        length += part_length;
        std::memcpy(body + length, kBodySeparator, separator_length);
        length += separator_length;
    }

    char field[kLengthFieldWidth + 1];
    format_length_field(static_cast<long>(length), field);
    std::strcpy(request, kRequestKeyword);
    std::strcat(request, field);
    std::strcat(request, body);
    return true;
}

bool reply_is_ready(const char* snapshot)
{
    char head[kReplyKeywordSize + 1];
    char status[kReplyStatusSize + 1];
    extract(snapshot, 0, kReplyKeywordSize, head);
    extract(snapshot, kReplyStatusOffset, kReplyStatusSize, status);

    char marker[sizeof head + sizeof status];
    std::strcpy(marker, head);
    std::strcat(marker, status);
    return std::strcmp(marker, "RETURN:OK") == 0;
}

int reply_length(const char* snapshot)
{
    // Nine digits at most: atoi cannot overflow here.
    char length_text[kReplyLengthSize + 1];
    extract(snapshot, kReplyLengthOffset, kReplyLengthSize, length_text);
    return std::atoi(length_text);
}

// The length of the payload that the reply reader cuts from copy for n:
// at most n - 2 bytes from offset 19 on, bounded by copy_size, up to the
// first zero byte.
static size_t payload_length(const char* copy, size_t copy_size, int n)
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
    size_t length = payload_length(copy, copy_size, n);
    std::memcpy(payload, copy + kReplyPayloadOffset, length);
    payload[length] = '\0';
    return length;
}

bool parse_request(const char* text, size_t size, RequestView* request)
{
    const char* end = static_cast<const char*>(std::memchr(text, '\0', size));
    size_t length = end ? static_cast<size_t>(end - text) : size;
    if (length < static_cast<size_t>(kRequestBodyOffset) ||
        std::memcmp(text, kRequestKeyword, kRequestKeywordSize) != 0)
        return false;
    for (int i = kRequestKeywordSize; i < kRequestBodyOffset; i++)
        if (text[i] < '0' || text[i] > '9')
            return false;

    const char* body = text + kRequestBodyOffset;
    size_t body_length = length - kRequestBodyOffset;
    const size_t separator_length = sizeof kBodySeparator - 1;
    for (size_t i = 0; i + separator_length <= body_length; i++) {
        if (std::memcmp(body + i, kBodySeparator, separator_length) == 0) {
            request->head = body;
            request->head_length = i;
            request->tail = body + i + separator_length;
            request->tail_length = body_length - i - separator_length;
            return true;
        }
    }
    return false;
}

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
        view.kind = ContentKind::kReply;
        view.field = bytes + kReplyKeywordSize;
        size_t field_end = length < static_cast<size_t>(kReplyStatusOffset)
                               ? length : static_cast<size_t>(kReplyStatusOffset);
        view.field_length = field_end - kReplyKeywordSize;
        view.n = reply_length(bytes);
        view.status = bytes + kReplyStatusOffset;
        const char* status_end =
            static_cast<const char*>(std::memchr(view.status, '\0', kReplyStatusSize));
        view.status_length = status_end ? static_cast<size_t>(status_end - view.status)
                                        : static_cast<size_t>(kReplyStatusSize);
        view.ready = reply_is_ready(bytes);
        view.payload = bytes + kReplyPayloadOffset;
        view.payload_length = payload_length(bytes, size, view.n);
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
        } else if (byte >= 0x20 && byte < 0x7f) {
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
