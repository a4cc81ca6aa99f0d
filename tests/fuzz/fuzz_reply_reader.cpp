// Fuzz target: the reply reader over any content of the region.
//
// The input becomes the 32767 bytes of a region (repeated to fill it, so an
// input without a zero byte leaves no terminator anywhere), and the region is
// read exactly as waitreply reads it: the 19-byte snapshot, the ready test,
// N, then take_reply, waitreply's own taking of the reply. The buffers are
// heap blocks of exactly their documented sizes, so that
// AddressSanitizer sees a single byte read or written past any of them.
// The same region also goes through parse_request, the answering side's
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
    std::unique_ptr<char[]> region = block(kMailboxSize);
    for (size_t i = 0; i < static_cast<size_t>(kMailboxSize); i++)
        region[i] = size ? static_cast<char>(data[i % size]) : '\0';
    Mailbox box;
    box.handle = region.get();
    box.view = region.get();

    std::unique_ptr<char[]> snapshot = block(kReplyHeadSize);
    mailbox_read(&box, snapshot.get(), kReplyHeadSize);
    check(std::memcmp(snapshot.get(), region.get(), strnlen(region.get(), kReplyHeadSize)) == 0);

    bool ready = reply_is_ready(snapshot.get());
    if (ready)
        check(std::memcmp(snapshot.get(), "RETURN:", 7) == 0 &&
              std::memcmp(snapshot.get() + kReplyStatusOffset, "OK", 2) == 0);
    int n = reply_length(snapshot.get());
    check(n > -kLengthFieldBase && n < kLengthFieldBase);

    // waitreply's taking of the reply, with the buffers it documents.
    std::unique_ptr<char[]> copy = block(kMailboxSize);
    std::unique_ptr<char[]> payload = block(kMailboxSize + 1);
    size_t length = 0;
    bool taken = take_reply(&box, snapshot.get(), copy.get(), payload.get(), &length);
    check(taken == (n > 2));
    check(payload[length] == '\0' && std::strlen(payload.get()) == length);
    if (taken) {
        check(length <= static_cast<size_t>(n) - 2 &&
              length <= static_cast<size_t>(kMailboxSize - kReplyPayloadOffset));
        check(std::memcmp(payload.get(), region.get() + kReplyPayloadOffset, length) == 0);
    }

    RequestParts request;
    if (parse_request(region.get(), kMailboxSize, &request)) {
        const char* end = region.get() + kMailboxSize;
        check(request.head >= region.get() + kRequestBodyOffset);
        check(request.head + request.head_length + 3 == request.tail);
        check(request.tail + request.tail_length <= end);
    }
    return 0;
}
