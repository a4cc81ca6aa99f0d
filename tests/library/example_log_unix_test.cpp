// Linux: both example answering applications keep answering when their log
// can't be written, a closed standard output or a pipe whose reader is gone,
// and still stop cleanly on SIGTERM.
#ifndef _WIN32

#include "example_log.h"
#include "loader.h"
#include "process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace {

enum class Log { kClosedOutput, kClosedOutputAndError, kBrokenPipe };

struct LogCase {
    const char* name;
    bool python;
    Log log;
};

// Starts the host with its log as the case says; standard error is captured
// unless it is closed too.
ChildProcess start_host(const LogCase& c)
{
    StartOptions options;
    options.out = c.log == Log::kBrokenPipe ? ChildOutput::kBrokenPipe : ChildOutput::kClosed;
    options.error_like_output = c.log == Log::kClosedOutputAndError;
    if (!c.python)
        return start_program(program_path("answering_app"), {}, options);
    return start_program(VESKO_PYTHON, {VESKO_PYTHON_EXAMPLE, "--library", vesko_library_path()},
                         options);
}

class ExampleLog : public testing::TestWithParam<LogCase> {};

TEST_P(ExampleLog, KeepsAnsweringWhenTheLogCantBeWritten)
{
    const LogCase& c = GetParam();
    if (c.python && std::string(VESKO_PYTHON).empty())
        GTEST_SKIP() << "no Python 3 interpreter for this build";
    ChildProcess host = start_host(c);
    ASSERT_NE(host.native, nullptr);

    TwoAnswers answers = ask_twice(20000);

    signal_program(host, SIGTERM);
    ProcessResult ended = finish_program(&host, 10000);

    expect_both_answered(answers, ended.err);
    EXPECT_FALSE(ended.timed_out) << "it did not stop on SIGTERM";
    EXPECT_EQ(ended.exit_code, 0) << "standard error:\n" << ended.err;
    EXPECT_EQ(ended.err, "");
}

const LogCase kCases[] = {
    {"CppClosedOutput", false, Log::kClosedOutput},
    {"CppClosedOutputAndError", false, Log::kClosedOutputAndError},
    {"CppBrokenPipe", false, Log::kBrokenPipe},
    {"PythonClosedOutput", true, Log::kClosedOutput},
    {"PythonClosedOutputAndError", true, Log::kClosedOutputAndError},
    {"PythonBrokenPipe", true, Log::kBrokenPipe},
};

INSTANTIATE_TEST_SUITE_P(Hosts, ExampleLog, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LogCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

#endif
