// tavlen as a script runs it: the usage text, the sleeps and the values it
// refuses, timed from outside.
#include "printed.h"
#include "process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ProcessResult tavlen(const std::vector<std::string>& args)
{
    return run_program(program_path("tavlen"), args);
}

TEST(Tavlen, NoArgumentPrintsTheUsageTextAndSleepsNothing)
{
    ProcessResult result = tavlen({});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, as_printed("tavlen 2.0\n"
                                     "\n"
                                     "Il faut un argument, le nb de millisecondes.\n"
                                     "exemples : \n"
                                     "   tavler  1500\n"
                                     "   tavler  60000\n"
                                     "   tavler  3600000\n"
                                     "\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_LT(result.seconds, 2.0);
}

struct SleepCase {
    const char* name;
    std::vector<std::string> args;
    double at_least;  // seconds
    double below;
};

class TavlenSleeps : public testing::TestWithParam<SleepCase> {};

TEST_P(TavlenSleeps, SleepsTheFirstArgumentAsAtoiReadsIt)
{
    const SleepCase& c = GetParam();
    ProcessResult result = tavlen(c.args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_GE(result.seconds, c.at_least);
    EXPECT_LT(result.seconds, c.below);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TavlenSleeps,
    testing::Values(
        SleepCase{.name = "Letters", .args = {"abc"}, .at_least = 0, .below = 2.0},
        SleepCase{.name = "Empty", .args = {""}, .at_least = 0, .below = 2.0},
        SleepCase{.name = "Zero", .args = {"0"}, .at_least = 0, .below = 2.0},
        SleepCase{.name = "MinusZero", .args = {"-0"}, .at_least = 0, .below = 2.0},
        SleepCase{.name = "DigitsThenLetters", .args = {"250ms"}, .at_least = 0.245, .below = 2.0},
        SleepCase{.name = "BlanksAndPlus", .args = {" \t+250"}, .at_least = 0.245, .below = 2.0},
        SleepCase{.name = "SecondArgumentIgnored", .args = {"1500", "99"}, .at_least = 1.495,
                  .below = 5.0},
        SleepCase{.name = "NegativeSecondArgumentIgnored", .args = {"300", "-1", "abc"},
                  .at_least = 0.295, .below = 2.5}),
    [](const testing::TestParamInfo<SleepCase>& info) { return std::string(info.param.name); });

TEST(Tavlen, NegativeValueIsRefusedWithoutSleeping)
{
    // Sleep() would read the bit pattern of -1 as an endless wait.
    for (const char* value : {"-1", "-3000", " -3000ms", "-99999999999999999999"}) {
        ProcessResult result = tavlen({value, "100"});
        EXPECT_EQ(result.exit_code, 2) << value;
        EXPECT_EQ(result.out, "") << value;
        EXPECT_EQ(result.err.rfind("tavlen: ", 0), 0u) << value << ": " << result.err;
        EXPECT_LT(result.seconds, 2.0) << value;
    }
}

TEST(Tavlen, ValueBeyondThirtyTwoBitsSaturatesAndKeepsSleeping)
{
    // Wrapping would turn these into a negative value, refused at once, or
    // into a sleep of a millisecond; saturated they sleep for weeks, so the
    // program is still sleeping when it is stopped.
    for (const char* value : {"2147483647", "2147483648", "4294967297", "99999999999999999999"}) {
        ChildProcess child = start_program(program_path("tavlen"), {value});
        ProcessResult result = finish_program(&child, 1500);
        EXPECT_TRUE(result.timed_out) << value << ": " << result.err;
        EXPECT_EQ(result.out, "") << value;
        EXPECT_EQ(result.err, "") << value;
    }
}

}  // namespace
