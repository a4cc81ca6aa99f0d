// What a mailbox holds, as a look into it tells it to a person, and the one
// way its bytes are shown in a diagnostic.
#ifndef VESKO_DESCRIPTION_H
#define VESKO_DESCRIPTION_H

#include "layout.h"
#include "request.h"

#include <cstddef>

// The kind of text the content holds.
enum class ContentKind {
    kEmpty,    // the text is empty: the first byte is zero
    kRequest,  // "ENVOI:" and ten digits
    kReply,    // "RETURN:"
    kOther,    // any other bytes
};

// The kind of text, and its parts at their fixed offsets.
struct ContentDescription {
    ContentKind kind = ContentKind::kEmpty;
    size_t text_length = 0;      // the bytes up to the first zero
    // Non-zero bytes lie behind that zero: no reader sees them, since every
    // reader copies the content as text.
    bool bytes_behind = false;
    // kRequest and kReply: the length field, as far as the text holds it.
    const char* field = nullptr;
    size_t field_length = 0;
    // kRequest: what the field announces (its value minus 1000000000), and
    // the body behind it. has_parts tells whether the body holds "|||"; the
    // answering application takes only such a request.
    long long announced = 0;
    size_t body_length = 0;
    bool has_parts = false;
    RequestParts parts = {};
    // kReply, all from the text alone as the reply reader sees it: N, the
    // status (bytes 17-18 up to a zero byte), the ready test, and the
    // payload the reader would cut.
    int n = 0;
    const char* status = nullptr;
    size_t status_length = 0;
    bool ready = false;
    const char* payload = nullptr;
    size_t payload_length = 0;
};

// Describes the first size bytes of a copy of the content, size being at
// least kReplyHeadSize (bytes beyond the text are zeros). The description
// points into content.
ContentDescription describe_content(const char* content, size_t size);

// The one way mailbox bytes are shown to a person: printable ASCII as it is,
// a backslash as "\\", every other byte as "\xHH" (two lowercase hex
// digits), the double quote included ("\x22"), so that bytes shown between
// double quotes can never close them. out holds at least 4 * length + 1
// bytes; returns the length of the terminated result.
size_t escape_bytes(const char* bytes, size_t length, char* out);

#endif
