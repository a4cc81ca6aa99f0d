// Linux: the example answering application stops cleanly on SIGINT (Ctrl+C)
// and SIGTERM: it closes its mailbox, unloads the library, says so and ends
// with status 0.
#ifndef _WIN32

#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace {

class AnsweringAppStop : public testing::TestWithParam<int> {};

TEST_P(AnsweringAppStop, EndsCleanlyOnTheSignal)
{
    std::string out_path = test_program_dir() + "/answering_app_stop_" +
                           std::to_string(getpid()) + ".out";
    std::string app = program_path("answering_app");
    char* argv[] = {const_cast<char*>(app.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, app.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    EXPECT_TRUE(wait_until(
        [&] { return read_whole_file(out_path).find("pret") != std::string::npos; }, 10000));
    kill(pid, GetParam());
    int status = 0;
    bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string out = read_whole_file(out_path);
    EXPECT_EQ(out.substr(out.size() < 7 ? 0 : out.size() - 7), "arret.\n") << out;
    std::remove(out_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Signals, AnsweringAppStop, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace

#endif
