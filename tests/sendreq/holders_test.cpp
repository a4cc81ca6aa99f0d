// sendreq's question once it has let go: does another process still hold
// the mailbox? A look that holds it for a moment (peekbox's on Windows) must
// not pass for a holder, so the answer takes several looks, a few
// milliseconds apart. Here the looks are scripted, one state per look.
#include "holders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The looks' clock: the pauses alone move it on, as if a look took no time.
std::vector<LookState> script;     // what each look finds, in order
std::vector<unsigned> look_at_ms;  // when each look came
unsigned clock_ms = 0;

MailboxLook scripted_look(const char*, char*)
{
    size_t look = look_at_ms.size();
    look_at_ms.push_back(clock_ms);
    return MailboxLook{look < script.size() ? script[look] : script.back()};
}

void counted_pause(unsigned ms)
{
    clock_ms += ms;
}

struct HolderCase {
    const char* name;
    std::vector<LookState> found;
    bool held;
    std::vector<unsigned> look_at_ms;  // when each look comes, the first at 0
};

class HeldByAnother : public testing::TestWithParam<HolderCase> {};

// The mailbox is held only when kHolderChecks looks, kHolderCheckGapMs
// apart, all find it held; the first look that doesn't gives the answer at
// once, without another pause.
TEST_P(HeldByAnother, OnlyWhenEveryLookFindsItHeld)
{
    const HolderCase& c = GetParam();
    script = c.found;
    look_at_ms.clear();
    clock_ms = 0;
    EXPECT_EQ(held_by_another("vesko", scripted_look, counted_pause), c.held);
    EXPECT_EQ(look_at_ms, c.look_at_ms);
    EXPECT_EQ(clock_ms, look_at_ms.back()) << "a pause after the last look";
}

using S = LookState;
constexpr unsigned kGap = kHolderCheckGapMs;

INSTANTIATE_TEST_SUITE_P(
    Looks, HeldByAnother,
    testing::Values(
        HolderCase{"Nobody", {S::kNobody}, false, {0}},
        HolderCase{"AHolderThatStays", {S::kHeld}, true, {0, kGap, 2 * kGap}},
        // A look of another program was under way when sendreq let go: the
        // region went with it a moment later.
        HolderCase{"ALookUnderWay", {S::kHeld, S::kNobody}, false, {0, kGap}},
        HolderCase{"ALookUnderWayUntilTheLastCheck", {S::kHeld, S::kHeld, S::kNobody}, false,
                   {0, kGap, 2 * kGap}},
        HolderCase{"RefusedMeanwhile", {S::kHeld, S::kRefused}, false, {0, kGap}}),
    [](const testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.name); });

// The rows of a mailbox held throughout take kHolderChecks looks.
static_assert(kHolderChecks == 3);

}  // namespace
