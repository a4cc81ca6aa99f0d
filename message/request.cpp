// Requests (request.h): the builder that sendreq and ask use, and the parser
// that an answering application uses.
#include "request.h"

#include <cstring>

bool build_request(const char* const* args, int count, char* request)
{
    std::memset(request, 0, kRequestBufferSize);
    if (count < 1 || args[0] == nullptr)
        return false;

    char body[kMaxBodyLength + 1] = {};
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

bool starts_as_request(const char* text, size_t length)
{
    if (length < static_cast<size_t>(kRequestBodyOffset) ||
        std::memcmp(text, kRequestKeyword, kRequestKeywordSize) != 0)
        return false;
    for (int i = kRequestKeywordSize; i < kRequestBodyOffset; i++)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

bool parse_request(const char* content, size_t size, RequestParts* request)
{
    const char* end = static_cast<const char*>(std::memchr(content, '\0', size));
    size_t length = end ? static_cast<size_t>(end - content) : size;
    if (!starts_as_request(content, length))
        return false;

    const char* body = content + kRequestBodyOffset;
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
