// The hostile tests' ways of running a part of a test in a process of its
// own: in a private /dev/shm, or in a plain child that may hang or die.
#ifndef VESKO_TEST_HOSTILE_FIXTURE_H
#define VESKO_TEST_HOSTILE_FIXTURE_H

#include "isolation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

inline void expect_child_passed(const IsolatedRun& run)
{
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << "the forked part failed or died (128 + signal)";
}

// The status that a forked part ends with: 1 when one of its checks failed.
inline int child_status()
{
    return testing::Test::HasFailure() ? 1 : 0;
}

// Runs body in a private /dev/shm of size_bytes (0: the kernel's default);
// skips, saying why, where the machine gives none.
inline void in_private_shm(size_t size_bytes, const std::function<void()>& body)
{
    IsolatedRun run = run_isolated(size_bytes, 60000, [&] {
        body();
        return child_status();
    });
    if (!run.ran)
        GTEST_SKIP() << run.why;
    expect_child_passed(run);
}

// Runs body in a child process, so that a hang or a crash fails the test
// within timeout_ms instead of ending the test program.
inline void in_child(int timeout_ms, const std::function<void()>& body)
{
    expect_child_passed(run_forked(timeout_ms, [&] {
        body();
        return child_status();
    }));
}

#endif
