// How ask judges what it finds in the mailbox after posting: a reply counts
// at once only when its text ends where its length field says; with a zero
// byte inside its payload or text beyond the length, only once two looks
// read the same; never while it is shorter than its length with zeros
// behind.
#include "whole_reply.h"
#include "bytes.h"
#include "mailbox.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// The request that ask posted before these looks, 22 characters.
const std::string kRequest = "ENVOI:1000000006abc|||";

struct LookCase {
    const char* name;
    std::string region;  // the text, zeros behind
    ReplyKind kind;
    bool ok;
    int n;
};

class LooksForAnswer : public testing::TestWithParam<LookCase> {};

TEST_P(LooksForAnswer, JudgesTheRegion)
{
    const LookCase& c = GetParam();
    std::string region = text_then_zeros(c.region);
    ReplyLook answer = look_for_reply(region.data(), kRequest.c_str(), kRequest.size());
    EXPECT_EQ(answer.kind, c.kind);
    if (c.kind != ReplyKind::kNone) {
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.n, c.n);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Regions, LooksForAnswer,
    testing::Values(
        LookCase{"Empty", "", ReplyKind::kNone, false, 0},
        LookCase{"TheRequest", kRequest, ReplyKind::kNone, false, 0},
        LookCase{"OtherBytes", "bonjour tout le monde", ReplyKind::kNone, false, 0},
        LookCase{"HeadNotWhole", "RETURN:1000000005O", ReplyKind::kNone, false, 0},
        LookCase{"Whole", "RETURN:1000000007OKhello", ReplyKind::kWhole, true, 7},
        LookCase{"WholeOtherStatus", "RETURN:1000000007KOhello", ReplyKind::kWhole, false, 7},
        LookCase{"StatusAlone", "RETURN:1000000002OK", ReplyKind::kWhole, true, 2},
        LookCase{"NoDigits", "RETURN:1xxxxxxxxxOK", ReplyKind::kWhole, true, 0},
        LookCase{"PayloadStillComing", "RETURN:1000000012OKhel", ReplyKind::kPartial, true, 12},
        LookCase{"AnnouncesMore", "RETURN:1000000050OKabc", ReplyKind::kPartial, true, 50},
        LookCase{"ZeroInside", "RETURN:1000000009OKab\0cdef"s, ReplyKind::kUnsettled, true, 9},
        LookCase{"ZeroInsideLastByte", "RETURN:1000000005OKab\0d"s, ReplyKind::kUnsettled,
                 true, 5},
        LookCase{"TextBeyondLength", "RETURN:1000000003OKabc", ReplyKind::kUnsettled, true,
                 3},
        // As long as the request it replaces, with the request's last byte:
        // its end could still be the request's. With another last byte the
        // writer got there.
        LookCase{"AsLongAsTheRequest", "RETURN:1000000005OKab|", ReplyKind::kUnsettled, true,
                 5},
        LookCase{"AsLongAsTheRequestOtherLastByte", "RETURN:1000000005OKabc", ReplyKind::kWhole,
                 true, 5},
        // A writer that has not reached its length yet: behind the reply's
        // first bytes, the rest of the request, up to the request's end.
        LookCase{"RequestBytesBehindTheLength", "RETURN:1000000004OKx||", ReplyKind::kPartial,
                 true, 4},
        LookCase{"RequestBytesAsStatus", "RETURN:100000000abc|||", ReplyKind::kPartial, false,
                 0},
        // Bytes behind the length that are not the request's: a writer of
        // its own, settled by two looks.
        LookCase{"OtherBytesBehindTheLength", "RETURN:1000000004OKxyz", ReplyKind::kUnsettled,
                 true, 4},
        LookCase{"FullRegion", "RETURN:1000032750OK" + kFullPayload, ReplyKind::kWhole, true, 32750},
        LookCase{"FullRegionLengthFarBeyond", "RETURN:1999999999OK" + kFullPayload, ReplyKind::kWhole,
                 true, 999999999}),
    [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

// The look that would count at the second reading: the same bytes twice
// make it whole, any change makes it wait for one more look.
TEST(SettleAnswer, CountsOnlyTheSameBytesTwice)
{
    std::string first = text_then_zeros("RETURN:1000000009OKab\0cdef"s);
    std::string same = first;
    std::string changed = text_then_zeros("RETURN:1000000009OKab\0cdeg"s);
    ReplyLook a = look_for_reply(first.data(), kRequest.c_str(), kRequest.size());
    ReplyLook b = look_for_reply(same.data(), kRequest.c_str(), kRequest.size());
    ReplyLook c = look_for_reply(changed.data(), kRequest.c_str(), kRequest.size());
    ASSERT_EQ(a.kind, ReplyKind::kUnsettled);
    EXPECT_EQ(settle_reply(first.data(), a, same.data(), b).kind, ReplyKind::kWhole);
    EXPECT_EQ(settle_reply(first.data(), a, changed.data(), c).kind, ReplyKind::kUnsettled);
    // Nothing before it: one look is not enough.
    EXPECT_EQ(settle_reply(first.data(), ReplyLook{}, same.data(), b).kind, ReplyKind::kUnsettled);
}

}  // namespace
