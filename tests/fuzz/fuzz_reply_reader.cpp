// Fuzz target: the reply reader over any content of a mailbox.
//
// The input becomes the 32767 bytes of the content (repeated to fill it, so
// an input without a zero byte leaves no terminator anywhere), and the
// content is read exactly as waitreply reads it: the 19-byte head, the ready
// test, N, then take_reply, waitreply's own taking of the reply. The buffers are
// heap blocks of exactly their documented sizes, so that
// AddressSanitizer sees a single byte read or written past any of them.
// The same content also goes through parse_request, the answering side's
// reader of requests.
#include "layout.h"
#include "mailbox.h"
#include "reply.h"
#include "request.h"
#include "take_reply.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::unique_ptr<char[]> block(size_t size)
{
    return std::unique_ptr<char[]>(new char[size]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> content = block(kMailboxSize);
    for (size_t i = 0; i < static_cast<size_t>(kMailboxSize); i++)
        content[i] = size ? static_cast<char>(data[i % size]) : '\0';
    Mailbox box;
    box.handle = content.get();
    box.view = content.get();

    std::unique_ptr<char[]> head = block(kReplyHeadSize);
    mailbox_read(&box, head.get(), kReplyHeadSize);
    check(std::memcmp(head.get(), content.get(), strnlen(content.get(), kReplyHeadSize)) == 0);

    bool ready = reply_is_ready(head.get());
    if (ready)
        check(std::memcmp(head.get(), "RETURN:", 7) == 0 &&
              std::memcmp(head.get() + kReplyStatusOffset, "OK", 2) == 0);
    int n = reply_length(head.get());
    check(n > -kLengthFieldBase && n < kLengthFieldBase);

    // waitreply's taking of the reply, with the buffers it documents.
    std::unique_ptr<char[]> copy = block(kMailboxSize);
    std::unique_ptr<char[]> payload = block(kMailboxSize + 1);
    size_t length = 0;
    bool taken = take_reply(&box, head.get(), copy.get(), payload.get(), &length);
    check(taken == (n > 2));
    check(payload[length] == '\0' && std::strlen(payload.get()) == length);
    if (taken) {
        check(length <= static_cast<size_t>(n) - 2 &&
              length <= static_cast<size_t>(kMailboxSize - kReplyPayloadOffset));
        check(std::memcmp(payload.get(), content.get() + kReplyPayloadOffset, length) == 0);
    }

    RequestParts request;
    if (parse_request(content.get(), kMailboxSize, &request)) {
        const char* end = content.get() + kMailboxSize;
        check(request.head >= content.get() + kRequestBodyOffset);
        check(request.head + request.head_length + 3 == request.tail);
        check(request.tail + request.tail_length <= end);
    }
    return 0;
}
