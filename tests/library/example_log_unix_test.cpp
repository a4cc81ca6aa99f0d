// Linux: both example answering applications keep answering when their log
// can't be written, a closed standard output or a pipe whose reader is gone,
// and still stop cleanly on SIGTERM.
#ifndef _WIN32

#include "example_log.h"
#include "process.h"
#include "vesko_loader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

enum class Log { kClosedOutput, kClosedOutputAndError, kBrokenPipe };

struct LogCase {
    const char* name;
    bool python;
    Log log;
};

std::vector<std::string> host_command(bool python)
{
    if (!python)
        return {program_path("answering_app")};
    return {VESKO_PYTHON, VESKO_PYTHON_EXAMPLE, "--library", vesko_library_path()};
}

// Starts the host with its log as the case says; standard error goes to
// err_path unless it is closed too.
pid_t start_host(const LogCase& c, const std::string& err_path)
{
    std::vector<std::string> command = host_command(c.python);
    std::vector<char*> argv;
    for (std::string& arg : command)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    int broken[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (c.log == Log::kBrokenPipe) {
        // A pipe whose reading end is closed before the host starts.
        if (pipe(broken) != 0)
            return -1;
        close(broken[0]);
        posix_spawn_file_actions_adddup2(&actions, broken[1], 1);
    } else {
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    if (c.log == Log::kClosedOutputAndError)
        posix_spawn_file_actions_addclose(&actions, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (broken[1] >= 0)
        close(broken[1]);
    return pid;
}

class ExampleLog : public testing::TestWithParam<LogCase> {};

TEST_P(ExampleLog, KeepsAnsweringWhenTheLogCantBeWritten)
{
    const LogCase& c = GetParam();
    if (c.python && std::string(VESKO_PYTHON).empty())
        GTEST_SKIP() << "no Python 3 interpreter for this build";
    std::string err_path =
        test_program_dir() + "/example_log_" + std::to_string(getpid()) + ".err";
    pid_t pid = start_host(c, err_path);
    ASSERT_GT(pid, 0);

    TwoAnswers answers = ask_twice(20000);

    kill(pid, SIGTERM);
    int status = 0;
    bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::string err = read_whole_file(err_path);
    std::remove(err_path.c_str());

    expect_both_answered(answers, err);
    EXPECT_TRUE(ended) << "it did not stop on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << "; standard error:\n" << err;
    EXPECT_EQ(err, "");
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
