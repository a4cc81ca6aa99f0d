// Linux: the sleep lasts its full time even when a signal interrupts it.
#include "process.h"
#include "sleep.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <string>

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
    sleep_exact_ms(650);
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
    ChildProcess tavlen = start_program(program_path("tavlen"), {"1000"});
    ASSERT_NE(tavlen.native, nullptr);

    pause_ms(200);
    signal_program(tavlen, SIGSTOP);
    pause_ms(100);
    signal_program(tavlen, SIGCONT);
    pause_ms(100);
    signal_program(tavlen, SIGWINCH);  // ignored by default: no effect at all
    ProcessResult result = finish_program(&tavlen);

    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_GE(result.seconds, 0.995);
    EXPECT_LT(result.seconds, 5.0);
}

}  // namespace
