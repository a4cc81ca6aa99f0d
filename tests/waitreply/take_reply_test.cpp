// waitreply's taking of a reply (take_reply.h), over a mailbox whose content
// the test writes itself.
#include "layout.h"
#include "mailbox.h"
#include "take_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// take_reply over a content that holds text: N from the head that an
// earlier poll read, the payload from the content as it is now.
std::string taken_payload(const std::string& head_text, const std::string& content_text,
                          bool* taken)
{
    static std::vector<char> content(kMailboxSize);
    std::fill(content.begin(), content.end(), '\0');
    std::memcpy(content.data(), content_text.data(),
                std::min<size_t>(content_text.size(), kMailboxSize));
    Mailbox box;
    box.view = content.data();
    char head[kReplyHeadSize] = {};
    std::memcpy(head, head_text.data(), std::min<size_t>(head_text.size(), sizeof head));
    std::vector<char> copy(kMailboxSize), payload(kMailboxSize + 1, '#');
    size_t length = 99;
    *taken = take_reply(&box, head, copy.data(), payload.data(), &length);
    EXPECT_EQ(length, std::strlen(payload.data()));
    return payload.data();
}

TEST(TakeReply, CutsByTheHeadsNAndTheContentsText)
{
    const std::string full = "RETURN:1999999999OK" + std::string(kMailboxSize - 19, 'p');
    struct {
        std::string head;
        std::string content;
        bool taken;
        std::string payload;
    } cases[] = {
        {"RETURN:1000000005OK", "RETURN:1000000005OKabc", true, "abc"},
        {"RETURN:1000000004OK", "RETURN:1000000005OKabc", true, "ab"},     // N of the head
        {"RETURN:1000000009OK", "RETURN:1000000005OKabc", true, "abc"},    // text ends first
        {"RETURN:1000000002OK", "RETURN:1000000005OKabc", false, ""},      // no payload
        {"RETURN:1xyz000005OK", "RETURN:1000000005OKabc", false, ""},      // no digits: N = 0
        {"RETURN:1999999999OK", full, true, full.substr(19)},              // bounded by the mailbox
    };
    for (const auto& c : cases) {
        bool taken = !c.taken;
        EXPECT_EQ(taken_payload(c.head, c.content, &taken), c.payload) << c.head;
        EXPECT_EQ(taken, c.taken) << c.head;
    }
}

}  // namespace
