// The request and reply layouts, as tables of texts.
#include "mailbox.h"
#include "message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct RequestCase {
    std::vector<const char*> args;
    const char* expected;  // nullptr: refused
};

class BuildRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(BuildRequest, MatchesTheLayout)
{
    const RequestCase& c = GetParam();
    char request[kRequestBufferSize];
    std::memset(request, '#', sizeof request);
    bool built = build_request(c.args.data(), static_cast<int>(c.args.size()), request);
    EXPECT_EQ(built, c.expected != nullptr);
    EXPECT_STREQ(request, c.expected ? c.expected : "");
    size_t length = std::strlen(request);
    for (size_t i = length; i < sizeof request; i++)
        ASSERT_EQ(request[i], '\0') << "buffer not cleared at " << i;
}

const std::string head96(96, 'h');
const std::string head97(97, 'h');

INSTANTIATE_TEST_SUITE_P(
    Bodies, BuildRequest,
    testing::Values(
        RequestCase{{"abc"}, "ENVOI:1000000006abc|||"},
        RequestCase{{"abc", "de", "f"}, "ENVOI:1000000009abc|||def"},
        RequestCase{{"a b", "c"}, "ENVOI:1000000007a b|||c"},
        RequestCase{{""}, "ENVOI:1000000003|||"},
        RequestCase{{"", "", ""}, "ENVOI:1000000003|||"},
        RequestCase{{"*"}, "ENVOI:1000000004*|||"},
        RequestCase{{}, nullptr}));

TEST(BuildRequest, BodyOfNinetyNineCharactersIsTheLimit)
{
    char request[kRequestBufferSize];
    const char* at_limit[] = {head96.c_str()};
    ASSERT_TRUE(build_request(at_limit, 1, request));
    EXPECT_EQ(std::string(request), "ENVOI:1000000099" + head96 + "|||");
    EXPECT_EQ(std::strlen(request), 115u);

    std::string tail95(95, 't');
    const char* split[] = {"h", tail95.c_str()};
    ASSERT_TRUE(build_request(split, 2, request));
    EXPECT_EQ(std::string(request), "ENVOI:1000000099h|||" + tail95);

    const char* over[] = {head97.c_str()};
    EXPECT_FALSE(build_request(over, 1, request));
    const char* over_in_tail[] = {"h", tail95.c_str(), "t"};
    EXPECT_FALSE(build_request(over_in_tail, 3, request));
    EXPECT_STREQ(request, "");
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

// A snapshot of 19 bytes from a text, zero-padded as the mailbox would.
std::string snapshot_of(const std::string& text)
{
    std::string snapshot = text.substr(0, kReplySnapshotSize);
    snapshot.resize(kReplySnapshotSize, '\0');
    return snapshot;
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
    std::string snapshot = snapshot_of(c.text);
    EXPECT_EQ(reply_is_ready(snapshot.data()), c.ready);
    EXPECT_EQ(reply_length(snapshot.data()), c.n);
}

INSTANTIATE_TEST_SUITE_P(
    Snapshots, ReadReply,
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
        std::string copy;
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
        std::vector<char> payload(c.copy.size() + 1, '#');
        size_t length = reply_payload(c.copy.data(), c.copy.size(), c.n, payload.data());
        EXPECT_EQ(std::string(payload.data()), c.payload) << c.copy;
        EXPECT_EQ(length, c.payload.size());
    }
}

TEST(ReplyPayload, NeverReadsPastTheCopy)
{
    // A full region with no terminator and an N far beyond it.
    std::string copy = "RETURN:1999999999OK" + std::string(kMailboxSize - 19, 'p');
    std::vector<char> payload(kMailboxSize - 19 + 1, '#');
    size_t length = reply_payload(copy.data(), copy.size(), 999999999, payload.data());
    EXPECT_EQ(length, static_cast<size_t>(kMailboxSize - 19));
    EXPECT_EQ(std::string(payload.data()), copy.substr(19));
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

// take_reply over a region that holds text: N from the snapshot, the payload
// from the region as it is now.
std::string taken_payload(const std::string& snapshot_text, const std::string& region_text,
                          bool* taken)
{
    static std::vector<char> region(kMailboxSize);
    std::fill(region.begin(), region.end(), '\0');
    std::memcpy(region.data(), region_text.data(), std::min<size_t>(region_text.size(), kMailboxSize));
    Mailbox box;
    box.view = region.data();
    char snapshot[kReplySnapshotSize] = {};
    std::memcpy(snapshot, snapshot_text.data(), std::min<size_t>(snapshot_text.size(), sizeof snapshot));
    std::vector<char> copy(kMailboxSize), payload(kMailboxSize + 1, '#');
    size_t length = 99;
    *taken = take_reply(&box, snapshot, copy.data(), payload.data(), &length);
    EXPECT_EQ(length, std::strlen(payload.data()));
    return payload.data();
}

TEST(TakeReply, CutsByTheSnapshotsNAndTheRegionsText)
{
    const std::string full = "RETURN:1999999999OK" + std::string(kMailboxSize - 19, 'p');
    struct {
        std::string snapshot;
        std::string region;
        bool taken;
        std::string payload;
    } cases[] = {
        {"RETURN:1000000005OK", "RETURN:1000000005OKabc", true, "abc"},
        {"RETURN:1000000004OK", "RETURN:1000000005OKabc", true, "ab"},     // N of the snapshot
        {"RETURN:1000000009OK", "RETURN:1000000005OKabc", true, "abc"},    // text ends first
        {"RETURN:1000000002OK", "RETURN:1000000005OKabc", false, ""},      // no payload
        {"RETURN:1xyz000005OK", "RETURN:1000000005OKabc", false, ""},      // no digits: N = 0
        {"RETURN:1999999999OK", full, true, full.substr(19)},              // bounded by the region
    };
    for (const auto& c : cases) {
        bool taken = !c.taken;
        EXPECT_EQ(taken_payload(c.snapshot, c.region, &taken), c.payload) << c.snapshot;
        EXPECT_EQ(taken, c.taken) << c.snapshot;
    }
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
    RequestView request{};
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
    RequestView request{};
    EXPECT_FALSE(parse_request(text.data(), text.size() - 1, &request));
    EXPECT_TRUE(parse_request(text.data(), text.size(), &request));
}

}  // namespace

namespace {

// What a look says about a region, the region being the text followed by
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

class DescribeContent : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeContent, KindAndParts)
{
    const DescribeCase& c = GetParam();
    std::string region = c.text;
    region.resize(kMailboxSize, '\0');
    ContentView view = describe_content(region.data(), region.size());
    EXPECT_EQ(view.kind, c.kind);
    EXPECT_EQ(view.text_length, std::min(c.text.find('\0'), c.text.size()));
    if (c.kind == ContentKind::kRequest || c.kind == ContentKind::kReply) {
        EXPECT_EQ(std::string(view.field, view.field_length), c.field);
    }
    if (c.kind == ContentKind::kRequest) {
        EXPECT_EQ(view.announced, c.announced);
        EXPECT_EQ(view.body_length, c.body_length);
        ASSERT_EQ(view.has_parts, c.has_parts);
        if (c.has_parts) {
            EXPECT_EQ(std::string(view.parts.head, view.parts.head_length), c.head);
            EXPECT_EQ(std::string(view.parts.tail, view.parts.tail_length), c.tail);
        }
    }
    if (c.kind == ContentKind::kReply) {
        EXPECT_EQ(view.n, c.n);
        EXPECT_EQ(std::string(view.status, view.status_length), c.status);
        EXPECT_EQ(std::string(view.payload, view.payload_length), c.payload);
        EXPECT_EQ(view.ready, c.ready);
    }
}

using K = ContentKind;

INSTANTIATE_TEST_SUITE_P(
    Regions, DescribeContent,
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
        // Readers copy the region as text: nothing behind its first zero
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
        std::string region = c.text;
        region.resize(kMailboxSize, '\0');
        EXPECT_EQ(describe_content(region.data(), region.size()).bytes_behind, c.behind)
            << c.text.size();
    }
    // A byte at the very end of the region counts too.
    std::string region(kMailboxSize, '\0');
    region.back() = 'z';
    EXPECT_TRUE(describe_content(region.data(), region.size()).bytes_behind);
}

TEST(DescribeContent, FullRegionWithoutTerminator)
{
    std::string region = "RETURN:1999999999OK" + std::string(kMailboxSize - 19, 'p');
    ContentView view = describe_content(region.data(), region.size());
    EXPECT_EQ(view.kind, ContentKind::kReply);
    EXPECT_EQ(view.text_length, static_cast<size_t>(kMailboxSize));
    EXPECT_EQ(view.payload_length, static_cast<size_t>(kMailboxSize - 19));
}

TEST(DescribeContent, SnapshotOfNineteenBytesIsEnough)
{
    for (const char* text : {"ENVOI:1000000014echo|||bonjour", "RETURN:1000000005KOabc"}) {
        std::string snapshot(text, kReplySnapshotSize);
        ContentView view = describe_content(snapshot.data(), snapshot.size());
        EXPECT_NE(view.kind, ContentKind::kOther) << text;
        EXPECT_LE(view.text_length, snapshot.size());
    }
}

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
    // Every byte value at once: four bytes out at the most.
    std::string all;
    for (int b = 0; b < 256; b++)
        all += static_cast<char>(b);
    std::vector<char> out(4 * all.size() + 1);
    EXPECT_LE(escape_bytes(all.data(), all.size(), out.data()), 4 * all.size());
}

}  // namespace
