// sendreq's question once it has let go: does another process still hold
// the mailbox? A look that holds it for a moment (peekbox's on Windows) must
// not pass for a holder, so the answer takes several looks, a few
// milliseconds apart. Here the looks are scripted, one state per look.
#include "holders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<LookState> script;  // what each look finds, in order
size_t looks = 0;
unsigned paused_ms = 0;

MailboxLook scripted_look(const char*, char*)
{
    LookState state = looks < script.size() ? script[looks] : script.back();
    looks++;
    return MailboxLook{state};
}

void counted_pause(unsigned ms)
{
    paused_ms += ms;
}

struct HolderCase {
    const char* name;
    std::vector<LookState> found;
    bool held;
    size_t looks;  // how many looks the answer took
};

class HeldByAnother : public testing::TestWithParam<HolderCase> {};

TEST_P(HeldByAnother, OnlyWhenEveryLookFindsItHeld)
{
    const HolderCase& c = GetParam();
    script = c.found;
    looks = 0;
    paused_ms = 0;
    EXPECT_EQ(held_by_another("vesko", scripted_look, counted_pause), c.held);
    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(paused_ms, (c.looks - 1) * kHolderCheckGapMs);
}

using S = LookState;

INSTANTIATE_TEST_SUITE_P(
    Looks, HeldByAnother,
    testing::Values(
        HolderCase{"Nobody", {S::kNobody}, false, 1},
        HolderCase{"AHolderThatStays", {S::kHeld}, true, kHolderChecks},
        // A look of another program was under way when sendreq let go: the
        // region went with it a moment later.
        HolderCase{"ALookUnderWay", {S::kHeld, S::kNobody}, false, 2},
        HolderCase{"ALookUnderWayUntilTheLastCheck", {S::kHeld, S::kHeld, S::kNobody}, false, 3},
        HolderCase{"RefusedMeanwhile", {S::kHeld, S::kRefused}, false, 2}),
    [](const testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.name); });

}  // namespace
