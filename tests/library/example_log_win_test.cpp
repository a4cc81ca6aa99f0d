// Windows: the example answering application keeps answering when its log is
// a pipe whose reading end is closed, where every write fails.
#ifdef _WIN32

#include "example_log.h"
#include "process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExampleLog, KeepsAnsweringWhenTheLogIsABrokenPipe)
{
    StartOptions options;
    options.out = ChildOutput::kBrokenPipe;
    options.error_like_output = true;
    ChildProcess host = start_program(program_path("answering_app"), {}, options);
    ASSERT_NE(host.native, nullptr);
    // Wine is slow to start a program.
    TwoAnswers answers = ask_twice(60000);
    // Still running: not ended at once, and so ended by the test.
    bool running = finish_program(&host, 0).timed_out;

    expect_both_answered(answers, "");
    EXPECT_TRUE(running) << "the host ended";
}

}  // namespace

#endif
