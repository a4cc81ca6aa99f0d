// The message formats (message/), as tables of texts. A content is as long
// as a mailbox's.
#include "description.h"
#include "layout.h"
#include "mailbox.h"
#include "reply.h"
#include "request.h"
#include "request_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The builder's buffer, first filled with a byte that shows what it leaves.
struct Built {
    bool built;
    std::vector<char> request;
};

Built build(const std::vector<std::string>& args)
{
    std::vector<const char*> pointers;
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    Built result{false, std::vector<char>(kRequestBufferSize, '#')};
    result.built = build_request(pointers.data(), static_cast<int>(pointers.size()),
                                 result.request.data());
    return result;
}

// The text in the buffer, and zeros behind it to the buffer's end.
void expect_text_then_zeros(const std::vector<char>& request, const std::string& text)
{
    ASSERT_LT(text.size(), request.size());
    EXPECT_EQ(std::string(request.data(), text.size()), text);
    for (size_t i = text.size(); i < request.size(); i++)
        ASSERT_EQ(request[i], '\0') << "buffer not cleared at " << i;
}

// The one table of the body rule that sendreq and ask follow too
// (support/request_cases.h).
class BuildRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(BuildRequest, MatchesTheLayout)
{
    const RequestCase& c = GetParam();
    Built result = build(c.args);
    EXPECT_TRUE(result.built);
    expect_text_then_zeros(result.request, c.request);
}

INSTANTIATE_TEST_SUITE_P(Bodies, BuildRequest, testing::ValuesIn(request_cases()));

// Bodies of 100 characters and more: refused, the buffer left empty.
class BuildRequestOverLimit : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BuildRequestOverLimit, IsRefused)
{
    Built result = build(GetParam());
    EXPECT_FALSE(result.built);
    expect_text_then_zeros(result.request, "");
}

INSTANTIATE_TEST_SUITE_P(Bodies, BuildRequestOverLimit,
                         testing::ValuesIn(overlong_command_lines()));

// What no program's command line gives: no argument at all, and every part
// empty.
TEST(BuildRequest, BuilderEdges)
{
    Built none = build({});
    EXPECT_FALSE(none.built);
    expect_text_then_zeros(none.request, "");

    Built empties = build({"", "", ""});
    EXPECT_TRUE(empties.built);
    expect_text_then_zeros(empties.request, "ENVOI:1000000003|||");
}

TEST(LengthField, IsTheDigitsOfTheBasePlusTheLength)
{
    struct {
        long length;
        const char* field;
    } cases[] = {{0, "1000000000"}, {3, "1000000003"}, {25, "1000000025"},
                 {99, "1000000099"}, {32767, "1000032767"}, {999999999, "1999999999"}};
    for (const auto& c : cases) {
        char field[kLengthFieldWidth + 1];
        format_length_field(c.length, field);
        EXPECT_STREQ(field, c.field) << c.length;
    }
}

// The head of 19 bytes of a text, zero-padded as the mailbox would.
std::string head_of(const std::string& text)
{
    std::string head = text.substr(0, kReplyHeadSize);
    head.resize(kReplyHeadSize, '\0');
    return head;
}

struct ReplyCase {
    std::string text;
    bool ready;
    int n;
};

class ReadReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReadReply, ReadyTestAndLength)
{
    const ReplyCase& c = GetParam();
    std::string head = head_of(c.text);
    EXPECT_EQ(reply_is_ready(head.data()), c.ready);
    EXPECT_EQ(reply_length(head.data()), c.n);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ReadReply,
    testing::Values(
        ReplyCase{"RETURN:1000000005OKabc", true, 5},
        ReplyCase{"RETURN:1000000002OK", true, 2},
        ReplyCase{"RETURN:1000000005KOabc", false, 5},
        ReplyCase{"RETURN:1000000005okabc", false, 5},
        ReplyCase{"RETURN:1000000005O", false, 5},
        ReplyCase{"RETURN:xxxxxxxxxxOKabc", true, 0},          // no digits
        ReplyCase{"RETURN:9000000005OKabc", true, 5},          // byte 7 unread
        ReplyCase{"RETURN:x000000012OKabc", true, 12},
        ReplyCase{"RETURN:1  -000007OKabc", true, -7},         // atoi: blanks, sign
        ReplyCase{"RETURN:1+00000009OKabc", true, 9},
        ReplyCase{"RETURN:1000012x45OKabc", true, 12},         // digits up to a letter
        ReplyCase{std::string("RETURN:1000\0\0\0\0\0\0OK", 19), true, 0},
        ReplyCase{"RETURN:1999999999OK", true, 999999999},
        ReplyCase{"ENVOI:1000000006abc|||", false, 6},         // a request is never ready
        ReplyCase{"RETURN", false, 0},
        ReplyCase{"", false, 0}));

TEST(ReplyPayload, IsCutByNAndByTheFirstZeroByte)
{
    struct {
        std::string content;
        int n;
        std::string payload;
    } cases[] = {
        {"RETURN:1000000005OKabc", 5, "abc"},
        {"RETURN:1000000005OKabcdef", 5, "abc"},                 // N cuts
        {"RETURN:1000000009OKabc", 9, "abc"},                    // text ends first
        {std::string("RETURN:1000000007OKab\0cd", 24), 7, "ab"},  // zero inside
        {"RETURN:1000000002OK", 2, ""},
        {"RETURN:1000000003OKz", 3, "z"},
        {"RETURN:1000000001OKabc", 1, ""},
        {"RETURN:1-00000005OKabc", -5, ""},
    };
    for (const auto& c : cases) {
        std::vector<char> payload(c.content.size() + 1, '#');
        size_t length = reply_payload(c.content.data(), c.content.size(), c.n, payload.data());
        EXPECT_EQ(std::string(payload.data()), c.payload) << c.content;
        EXPECT_EQ(length, c.payload.size());
    }
}

TEST(ReplyPayload, NeverReadsPastTheContent)
{
    // A full content with no terminator and an N far beyond it.
    std::string content = "RETURN:1999999999OK" + std::string(kMailboxSize - 19, 'p');
    std::vector<char> payload(kMailboxSize - 19 + 1, '#');
    size_t length = reply_payload(content.data(), content.size(), 999999999, payload.data());
    EXPECT_EQ(length, static_cast<size_t>(kMailboxSize - 19));
    EXPECT_EQ(std::string(payload.data()), content.substr(19));
}

TEST(BuildReply, WritesTheLayoutThatTheReaderTakes)
{
    struct {
        const char* status;
        std::string payload;
        const char* expected;
    } cases[] = {
        {kStatusOk, "abc", "RETURN:1000000005OKabc"},
        {kStatusOk, "", "RETURN:1000000002OK"},
        {"KO", "non", "RETURN:1000000005KOnon"},
    };
    for (const auto& c : cases) {
        std::vector<char> reply(kReplyPayloadOffset + c.payload.size() + 1, '#');
        size_t length = build_reply(c.status, c.payload.data(), c.payload.size(), reply.data());
        EXPECT_STREQ(reply.data(), c.expected);
        EXPECT_EQ(length, std::strlen(c.expected));
        EXPECT_EQ(reply_is_ready(reply.data()), std::strcmp(c.status, kStatusOk) == 0);
        EXPECT_EQ(reply_length(reply.data()), static_cast<int>(c.payload.size()) + 2);
    }
}

TEST(BuildReply, TakesAPayloadAlreadyInPlace)
{
    std::vector<char> reply(kReplyPayloadOffset + 6, '#');
    std::memcpy(reply.data() + kReplyPayloadOffset, "hello", 5);
    build_reply(kStatusOk, reply.data() + kReplyPayloadOffset, 5, reply.data());
    EXPECT_STREQ(reply.data(), "RETURN:1000000007OKhello");
}

struct ParseCase {
    std::string text = {};
    bool parsed = false;
    const char* head = nullptr;
    const char* tail = nullptr;
};

class ParseRequest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseRequest, FindsHeadAndTail)
{
    const ParseCase& c = GetParam();
    RequestParts request{};
    ASSERT_EQ(parse_request(c.text.data(), c.text.size(), &request), c.parsed) << c.text;
    if (c.parsed) {
        EXPECT_EQ(std::string(request.head, request.head_length), c.head);
        EXPECT_EQ(std::string(request.tail, request.tail_length), c.tail);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseRequest,
    testing::Values(
        ParseCase{.text = "ENVOI:1000000009abc|||def", .parsed = true, .head = "abc",
                  .tail = "def"},
        ParseCase{.text = "ENVOI:1000000003|||", .parsed = true, .head = "", .tail = ""},
        ParseCase{.text = "ENVOI:1000000010a|||b|||c", .parsed = true, .head = "a",
                  .tail = "b|||c"},
        ParseCase{.text = std::string("ENVOI:1000000009abc|||de\0junk", 29), .parsed = true,
                  .head = "abc", .tail = "de"},
        // The field is not trusted.
        ParseCase{.text = "ENVOI:1000000099abc|||d", .parsed = true, .head = "abc", .tail = "d"},
        ParseCase{.text = "ENVOI:1000000006abc", .parsed = false},
        ParseCase{.text = "ENVOI:10000x0006abc|||", .parsed = false},
        ParseCase{.text = "ENVOI:100000", .parsed = false},
        ParseCase{.text = "RETURN:1000000005OKabc", .parsed = false},
        ParseCase{.text = "", .parsed = false}));

TEST(ParseRequest, StaysWithinTheGivenSize)
{
    std::string text = "ENVOI:1000000006abc||";  // the last "|" lies beyond the size
    text += '|';
    RequestParts request{};
    EXPECT_FALSE(parse_request(text.data(), text.size() - 1, &request));
    EXPECT_TRUE(parse_request(text.data(), text.size(), &request));
}

}  // namespace

namespace {

// What a look says about a content, the content being the text followed by
// zeros.
struct DescribeCase {
    const char* name = nullptr;
    std::string text = {};
    ContentKind kind = ContentKind::kEmpty;
    std::string field = {};   // request and reply
    long long announced = 0;  // request
    size_t body_length = 0;   // request
    bool has_parts = false;   // request
    std::string head = {};    // request
    std::string tail = {};    // request
    int n = 0;                // reply
    std::string status = {};  // reply
    std::string payload = {};  // reply
    bool ready = false;        // reply
};

std::string describe_case_name(const testing::TestParamInfo<DescribeCase>& info)
{
    return info.param.name;
}

// Checks every part of a description against its row, and that each part
// lies within the size bytes of content that it describes.
void expect_description(const ContentDescription& description, const DescribeCase& c,
                        const char* content, size_t size)
{
    auto within = [&](const char* part, size_t length) {
        return part == nullptr ? length == 0 : part >= content && part + length <= content + size;
    };
    EXPECT_EQ(description.kind, c.kind);
    EXPECT_EQ(description.text_length, std::min(c.text.find('\0'), c.text.size()));
    EXPECT_TRUE(within(description.field, description.field_length));
    EXPECT_TRUE(within(description.status, description.status_length));
    EXPECT_TRUE(within(description.payload, description.payload_length));
    if (c.kind == ContentKind::kRequest || c.kind == ContentKind::kReply) {
        EXPECT_EQ(std::string(description.field, description.field_length), c.field);
    }
    if (c.kind == ContentKind::kRequest) {
        EXPECT_EQ(description.announced, c.announced);
        EXPECT_EQ(description.body_length, c.body_length);
        ASSERT_EQ(description.has_parts, c.has_parts);
        if (c.has_parts) {
            const RequestParts& parts = description.parts;
            EXPECT_TRUE(within(parts.head, parts.head_length));
            EXPECT_TRUE(within(parts.tail, parts.tail_length));
            EXPECT_EQ(std::string(parts.head, parts.head_length), c.head);
            EXPECT_EQ(std::string(parts.tail, parts.tail_length), c.tail);
        }
    }
    if (c.kind == ContentKind::kReply) {
        EXPECT_EQ(description.n, c.n);
        EXPECT_EQ(std::string(description.status, description.status_length), c.status);
        EXPECT_EQ(std::string(description.payload, description.payload_length), c.payload);
        EXPECT_EQ(description.ready, c.ready);
    }
}

class DescribeContent : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeContent, KindAndParts)
{
    const DescribeCase& c = GetParam();
    std::string content = c.text;
    content.resize(kMailboxSize, '\0');
    expect_description(describe_content(content.data(), content.size()), c, content.data(),
                       content.size());
}

using K = ContentKind;

INSTANTIATE_TEST_SUITE_P(
    Contents, DescribeContent,
    testing::Values(
        DescribeCase{.name = "Empty", .text = "", .kind = K::kEmpty},
        DescribeCase{.name = "EmptyTextBytesBehind", .text = std::string("\0junk", 5),
                     .kind = K::kEmpty},
        DescribeCase{.name = "Request", .text = "ENVOI:1000000014echo|||bonjour",
                     .kind = K::kRequest, .field = "1000000014", .announced = 14, .body_length = 14,
                     .has_parts = true, .head = "echo", .tail = "bonjour"},
        DescribeCase{.name = "RequestAnnouncingMore", .text = "ENVOI:1000000020abc|||de",
                     .kind = K::kRequest, .field = "1000000020", .announced = 20, .body_length = 8,
                     .has_parts = true, .head = "abc", .tail = "de"},
        DescribeCase{.name = "RequestFieldBelowTheBase", .text = "ENVOI:0000000005abc|||",
                     .kind = K::kRequest, .field = "0000000005", .announced = -999999995,
                     .body_length = 6, .has_parts = true, .head = "abc"},
        DescribeCase{.name = "RequestFieldAtItsLargest", .text = "ENVOI:9999999999|||",
                     .kind = K::kRequest, .field = "9999999999", .announced = 8999999999LL,
                     .body_length = 3, .has_parts = true},
        DescribeCase{.name = "RequestWithoutSeparator", .text = "ENVOI:1000000003abc",
                     .kind = K::kRequest, .field = "1000000003", .announced = 3, .body_length = 3},
        DescribeCase{.name = "RequestFieldOnly", .text = "ENVOI:1000000000", .kind = K::kRequest,
                     .field = "1000000000"},
        DescribeCase{.name = "Reply", .text = "RETURN:1000000009OKbonjour", .kind = K::kReply,
                     .field = "1000000009", .n = 9, .status = "OK", .payload = "bonjour",
                     .ready = true},
        DescribeCase{.name = "ReplyWithoutPayload", .text = "RETURN:1000000002OK",
                     .kind = K::kReply, .field = "1000000002", .n = 2, .status = "OK",
                     .ready = true},
        DescribeCase{.name = "ReplyOtherStatus", .text = "RETURN:1000000005KOabc",
                     .kind = K::kReply, .field = "1000000005", .n = 5, .status = "KO",
                     .payload = "abc"},
        DescribeCase{.name = "ReplyCutByN", .text = "RETURN:1000000004OKabcdef", .kind = K::kReply,
                     .field = "1000000004", .n = 4, .status = "OK", .payload = "ab", .ready = true},
        // N comes from bytes 8-16 only: "0".
        DescribeCase{.name = "ReplyShorterThanItsField", .text = "RETURN:10", .kind = K::kReply,
                     .field = "10"},
        DescribeCase{.name = "ReplyWithoutDigits", .text = "RETURN:xxxxxxxxxxOKabc",
                     .kind = K::kReply, .field = "xxxxxxxxxx", .status = "OK", .ready = true},
        DescribeCase{.name = "ReplyLengthFarBeyond", .text = "RETURN:1999999999OKabc",
                     .kind = K::kReply, .field = "1999999999", .n = 999999999, .status = "OK",
                     .payload = "abc", .ready = true},
        // Readers copy the content as text: nothing behind its first zero
        // byte counts, however well formed.
        DescribeCase{.name = "ReplyKeywordThenAZeroByte",
                     .text = std::string("RETURN:\0" "000000009OKbonjour", 26), .kind = K::kReply},
        DescribeCase{.name = "ReplyStatusCutByAZeroByte",
                     .text = std::string("RETURN:1000000005O\0Kabc", 23), .kind = K::kReply,
                     .field = "1000000005", .n = 5, .status = "O"},
        DescribeCase{.name = "ReplyPayloadWithAZeroByte",
                     .text = std::string("RETURN:1000000009OKbon\0jour", 27), .kind = K::kReply,
                     .field = "1000000009", .n = 9, .status = "OK", .payload = "bon",
                     .ready = true},
        DescribeCase{.name = "KeywordOfARequestWithoutDigits", .text = "ENVOI:abc|||def",
                     .kind = K::kOther},
        DescribeCase{.name = "RequestCutShort", .text = "ENVOI:100000", .kind = K::kOther},
        DescribeCase{.name = "Other", .text = "etranger", .kind = K::kOther},
        DescribeCase{.name = "LowerCaseKeyword", .text = "return:1000000005OKabc",
                     .kind = K::kOther}),
    describe_case_name);

TEST(DescribeContent, TellsOfBytesBehindTheText)
{
    struct {
        std::string text;
        bool behind;
    } cases[] = {
        {"RETURN:1000000009OKbonjour", false},
        {std::string("RETURN:\0" "000000009OKbonjour", 26), true},
        {std::string("\0junk", 5), true},
        {std::string("abc\0\0\0", 6), false},
    };
    for (const auto& c : cases) {
        std::string content = c.text;
        content.resize(kMailboxSize, '\0');
        EXPECT_EQ(describe_content(content.data(), content.size()).bytes_behind, c.behind)
            << c.text.size();
    }
    // A byte at the very end of the content counts too.
    std::string content(kMailboxSize, '\0');
    content.back() = 'z';
    EXPECT_TRUE(describe_content(content.data(), content.size()).bytes_behind);
}

TEST(DescribeContent, FullContentWithoutTerminator)
{
    std::string content = "RETURN:1999999999OK" + std::string(kMailboxSize - 19, 'p');
    ContentDescription description = describe_content(content.data(), content.size());
    EXPECT_EQ(description.kind, ContentKind::kReply);
    EXPECT_EQ(description.text_length, static_cast<size_t>(kMailboxSize));
    EXPECT_EQ(description.payload_length, static_cast<size_t>(kMailboxSize - 19));
}

// The head alone, as waitreply and ask describe what their last look showed:
// the whole description from 19 bytes, nothing read beyond them.
class DescribeContentHead : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeContentHead, NineteenBytesAreEnough)
{
    const DescribeCase& c = GetParam();
    ASSERT_LE(c.text.size(), static_cast<size_t>(kReplyHeadSize));
    std::vector<char> head(c.text.begin(), c.text.end());
    head.resize(kReplyHeadSize, '\0');
    ContentDescription description = describe_content(head.data(), head.size());
    expect_description(description, c, head.data(), head.size());
    EXPECT_FALSE(description.bytes_behind);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, DescribeContentHead,
    testing::Values(
        DescribeCase{.name = "RequestCut", .text = "ENVOI:1000000014ech", .kind = K::kRequest,
                     .field = "1000000014", .announced = 14, .body_length = 3},
        DescribeCase{.name = "ShortestRequest", .text = "ENVOI:1000000003|||",
                     .kind = K::kRequest, .field = "1000000003", .announced = 3,
                     .body_length = 3, .has_parts = true},
        DescribeCase{.name = "ReplyOtherStatus", .text = "RETURN:1000000005KO",
                     .kind = K::kReply, .field = "1000000005", .n = 5, .status = "KO"},
        DescribeCase{.name = "ReplyReady", .text = "RETURN:1000000009OK", .kind = K::kReply,
                     .field = "1000000009", .n = 9, .status = "OK", .ready = true},
        DescribeCase{.name = "ReplyShorterThanItsHead", .text = "RETURN:10", .kind = K::kReply,
                     .field = "10"},
        DescribeCase{.name = "Other", .text = "etranger", .kind = K::kOther},
        DescribeCase{.name = "Empty", .text = "", .kind = K::kEmpty}),
    describe_case_name);

TEST(EscapeBytes, PrintableAsciiOtherThanTheQuoteStaysAsItIs)
{
    struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"abc XYZ ~!|", "abc XYZ ~!|"},
        {"x\", prete\"", "x\\x22, prete\\x22"},
        {"a\\b", "a\\\\b"},
        {"\\x41", "\\\\x41"},
        {std::string("\0", 1), "\\x00"},
        {"\t\n\r", "\\x09\\x0a\\x0d"},
        {"\x1f \x7f", "\\x1f \\x7f"},
        {"caf\xe9\xff\x80", "caf\\xe9\\xff\\x80"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::vector<char> out(4 * c.bytes.size() + 1, '#');
        size_t length = escape_bytes(c.bytes.data(), c.bytes.size(), out.data());
        EXPECT_EQ(std::string(out.data()), c.shown);
        EXPECT_EQ(length, c.shown.size());
    }
}

TEST(EscapeBytes, EveryByteValueInItsExactForm)
{
    std::string all, shown;
    for (int b = 0; b < 256; b++) {
        all += static_cast<char>(b);
        if (b == '\\') {
            shown += "\\\\";
        } else if (b >= 0x20 && b < 0x7f && b != '"') {
            shown += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            shown += hex;
        }
    }
    // The backslash doubled, the 93 other printable bytes but the quote as
    // they are, the 162 others (the quote among them) in four characters.
    ASSERT_EQ(shown.size(), 2 + 93 + 4 * 162);
    std::vector<char> out(4 * all.size() + 1, '#');
    size_t length = escape_bytes(all.data(), all.size(), out.data());
    EXPECT_EQ(length, shown.size());
    EXPECT_EQ(std::string(out.data(), length), shown);
    EXPECT_EQ(out[length], '\0');
    // Each byte alone, in the same form.
    size_t at = 0;
    for (int b = 0; b < 256; b++) {
        char byte = static_cast<char>(b);
        char one[5];
        size_t one_length = escape_bytes(&byte, 1, one);
        EXPECT_EQ(std::string(one, one_length), shown.substr(at, one_length)) << b;
        at += one_length;
    }
    EXPECT_EQ(at, shown.size());
}

}  // namespace
