// Fuzz target: ask's judgement of a look at the region (whole_reply.h) over any
// content, with any length of the request it posted.
//
// The first input byte gives the request's length (0 to 255); the rest
// becomes the 32767 bytes of a heap block of exactly that size (repeated
// to fill it, so an input without a zero byte leaves no terminator), so
// that AddressSanitizer sees a single byte read past it. The request that
// ask posted is the region's own first bytes with every other one changed,
// so that some of its bytes are still in the region and some are not. A
// whole answer's payload is then cut as ask prints it.
#include "whole_reply.h"
#include "mailbox.h"
#include "layout.h"
#include "reply.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto check = [](bool holds) {
        if (!holds)
            std::abort();
    };
    if (size == 0)
        return 0;
    size_t request_length = data[0];
    data++;
    size--;
    std::unique_ptr<char[]> region(new char[kMailboxSize]);
    for (size_t i = 0; i < static_cast<size_t>(kMailboxSize); i++)
        region[i] = size ? static_cast<char>(data[i % size]) : '\0';

    std::unique_ptr<char[]> request(new char[request_length + 1]);
    for (size_t i = 0; i < request_length; i++)
        request[i] = static_cast<char>(region[i] ^ (i % 2 ? 0x20 : 0));
    request[request_length] = '\0';
    ReplyLook answer = look_for_reply(region.get(), request.get(), request_length);
    size_t text_length = strnlen(region.get(), kMailboxSize);
    bool reply = text_length >= static_cast<size_t>(kReplyPayloadOffset) &&
                 std::memcmp(region.get(), kReplyKeyword, kReplyKeywordSize) == 0;
    check((answer.kind == ReplyKind::kNone) == !reply);
    check(answer.compared <= static_cast<size_t>(kMailboxSize));
    if (answer.kind != ReplyKind::kNone)
        check(answer.ok == reply_is_ready(region.get()) && answer.n == reply_length(region.get()));

    // The same bytes twice settle an unsettled answer, and nothing else
    // changes.
    ReplyLook settled = settle_reply(region.get(), answer, region.get(), answer);
    check(settled.kind == (answer.kind == ReplyKind::kUnsettled ? ReplyKind::kWhole
                                                                 : answer.kind));

    if (settled.kind == ReplyKind::kWhole) {
        std::unique_ptr<char[]> payload(new char[kMailboxSize + 1]);
        size_t length = reply_payload(region.get(), kMailboxSize, answer.n, payload.get());
        check(length == std::strlen(payload.get()));
        check(length + kReplyPayloadOffset <= static_cast<size_t>(kMailboxSize));
    }
    return 0;
}
