// Fuzz target: the request builder over any argument list.
//
// The input is split at its zero bytes into arguments (as a command line can
// hold any bytes but zero), each in a heap block of exactly its size, and the
// request buffer is a block of exactly kRequestBufferSize bytes. The result
// is checked against the layout: refused, with an empty buffer, exactly when
// there is no argument or the body would pass 99 characters; otherwise
// "ENVOI:", the length field and the body, zero bytes behind it.
#include "layout.h"
#include "request.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs of many pieces are cut short; the builder refuses them early.
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<const char*> args;
    size_t start = 0;
    for (size_t i = 0; i <= size && args.size() < 4096; i++) {
        if (i == size || data[i] == 0) {
            if (i == size && size == 0)
                break;
            size_t length = i - start;
            blocks.emplace_back(new char[length + 1]);
            std::memcpy(blocks.back().get(), data + start, length);
            blocks.back()[length] = '\0';
            args.push_back(blocks.back().get());
            start = i + 1;
        }
    }

    std::string body;
    for (size_t i = 0; i < args.size() && body.size() <= kMaxBodyLength; i++) {
        body += args[i];
        if (i == 0)
            body += kBodySeparator;
    }
    bool fits = !args.empty() && body.size() <= static_cast<size_t>(kMaxBodyLength);

    std::unique_ptr<char[]> request(new char[kRequestBufferSize]);
    std::memset(request.get(), '#', kRequestBufferSize);
    bool built = build_request(args.data(), static_cast<int>(args.size()), request.get());
    check(built == fits);

    std::string expected;
    if (fits)
        expected = kRequestKeyword + std::to_string(kLengthFieldBase + body.size()) + body;
    size_t length = strnlen(request.get(), kRequestBufferSize);
    check(length < static_cast<size_t>(kRequestBufferSize) && length <= 115);
    check(std::string(request.get(), length) == expected);
    for (size_t i = length; i < static_cast<size_t>(kRequestBufferSize); i++)
        check(request[i] == '\0');

    if (fits) {
        RequestParts parts;
        check(parse_request(request.get(), kRequestBufferSize, &parts));
        check(std::string(parts.head, parts.head_length) + kBodySeparator +
                  std::string(parts.tail, parts.tail_length) ==
              body);
    }
    return 0;
}
