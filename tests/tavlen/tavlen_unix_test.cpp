// Linux: the sleep lasts its full time even when a signal interrupts it.
#include "process.h"
#include "sleep.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace {

volatile sig_atomic_t alarms = 0;

void count_alarm(int)
{
    alarms = alarms + 1;
}

// A handler that runs makes nanosleep() fail with EINTR; the sleep must
// resume for what is left.
TEST(SleepLinux, HandledSignalsDoNotCutTheSleepShort)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    struct itimerval every_100ms = {{0, 100000}, {0, 100000}};
    struct itimerval off = {};
    alarms = 0;
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_100ms, nullptr), 0);

    double started = now_seconds();
    sleep_whole_ms(650);
    double slept = now_seconds() - started;

    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(alarms, 3);
    EXPECT_GE(slept, 0.645);
    EXPECT_LT(slept, 3.0);
}

// Stopped and continued in the middle of its sleep, tavlen still sleeps at
// least the time asked for, counted from its start.
TEST(TavlenLinux, StopAndContinueDoNotCutTheSleepShort)
{
    std::string path = program_path("tavlen");
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("1000"), nullptr};
    double started = now_seconds();
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);

    pause_ms(200);
    kill(pid, SIGSTOP);
    pause_ms(100);
    kill(pid, SIGCONT);
    pause_ms(100);
    kill(pid, SIGWINCH);  // ignored by default: no effect at all
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    double slept = now_seconds() - started;

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(slept, 0.995);
    EXPECT_LT(slept, 5.0);
}

}  // namespace
