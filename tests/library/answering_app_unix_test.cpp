// Linux: the example answering application stops cleanly on SIGINT (Ctrl+C)
// and SIGTERM: it closes its mailbox, unloads the library, says so and ends
// with status 0.
#ifndef _WIN32

#include "process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace {

class AnsweringAppStop : public testing::TestWithParam<int> {};

TEST_P(AnsweringAppStop, EndsCleanlyOnTheSignal)
{
    ChildProcess app = start_program(program_path("answering_app"), {});
    EXPECT_TRUE(wait_for_output(app, "pret", 10000));
    ASSERT_TRUE(signal_program(app, GetParam()));
    ProcessResult result = finish_program(&app, 10000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string& out = result.out;
    EXPECT_EQ(out.substr(out.size() < 7 ? 0 : out.size() - 7), "arret.\n") << out;
}

INSTANTIATE_TEST_SUITE_P(Signals, AnsweringAppStop, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace

#endif
