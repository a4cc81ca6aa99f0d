// Windows: the example answering application keeps answering when its log is
// a pipe whose reading end is closed, where every write fails.
#ifdef _WIN32

#include "example_log.h"
#include "process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Starts answering_app with both output streams on a pipe nobody reads.
// Returns the process handle, or null.
HANDLE start_host_with_broken_pipe()
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherit, 0))
        return nullptr;
    CloseHandle(reader);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writer;
    startup.hStdError = writer;
    PROCESS_INFORMATION info = {};
    std::string path = program_path("answering_app");
    std::string line = "answering_app";
    HANDLE process = nullptr;
    if (CreateProcessA(path.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &info)) {
        CloseHandle(info.hThread);
        process = info.hProcess;
    }
    CloseHandle(writer);
    return process;
}

TEST(ExampleLog, KeepsAnsweringWhenTheLogIsABrokenPipe)
{
    HANDLE host = start_host_with_broken_pipe();
    ASSERT_NE(host, nullptr);
    // Wine is slow to start a program.
    TwoAnswers answers = ask_twice(60000);
    bool running = WaitForSingleObject(host, 0) == WAIT_TIMEOUT;
    TerminateProcess(host, 0);
    WaitForSingleObject(host, 10000);
    CloseHandle(host);

    expect_both_answered(answers, "");
    EXPECT_TRUE(running) << "the host ended";
}

}  // namespace

#endif
