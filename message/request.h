// Requests: the builder that sendreq and ask use, and the parser that an
// answering application uses (layout.h gives the layout).
#ifndef VESKO_REQUEST_H
#define VESKO_REQUEST_H

#include "layout.h"

#include <cstddef>

// build_request's buffer: the longest request and its terminator.
constexpr int kRequestBufferSize = kMaxRequestLength + 1;  // 116

// Builds the request for a command line: args[0] is the head, args[1..] the
// tail, joined with nothing between them. request holds kRequestBufferSize
// bytes and is zero-filled first. Returns false, leaving request empty, when
// there is no head or the body would exceed kMaxBodyLength characters.
bool build_request(const char* const* args, int count, char* request);

// What a request tells its answering application: head and tail of the body.
struct RequestParts {
    const char* head;        // start of the head inside the content
    size_t head_length;
    const char* tail;        // start of the tail, behind "|||"
    size_t tail_length;
};

// Whether a text of length bytes begins as a request does: "ENVOI:" and the
// ten digits of its length field.
bool starts_as_request(const char* text, size_t length);

// Parses a request from the first size bytes of a copy of the content. The
// body is taken up to the first zero byte, bounded by size and not by the
// length field, which is never trusted. Returns false when the content is
// not a request ("ENVOI:", ten digits, a body with "|||").
bool parse_request(const char* content, size_t size, RequestParts* request);

#endif
