// A host that calls the library from several threads at once: calls on
// different slots stay apart, and the process ends cleanly while threads
// are still inside calls.
#include "mailbox.h"
#include "process.h"
#include "seed.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string thread_host()
{
    return test_program_path("thread_host");
}

void expect_nobody_holds(const std::string& name)
{
    EXPECT_EQ(mailbox_look(name.c_str(), nullptr).state, LookState::kNobody) << name;
}

// main returns while one thread reads slot 1 and another writes slot 2:
// the library's unload releases both holds, and neither thread faults on
// the way out. Twenty runs, as the race is lost now and then.
TEST(Threads, ProcessEndsWhileThreadsAreInsideCalls)
{
    for (int run = 0; run < 20; run++) {
        std::string name = unique_name("fin") + "-" + std::to_string(run);
        ProcessResult ended = run_program(thread_host(), {"exit-inside", name}, 60000);
        EXPECT_FALSE(ended.timed_out) << "run " << run;
        EXPECT_EQ(ended.exit_code, 0) << "run " << run << " (128 + a signal, or an exception code)\n"
                                      << ended.err;
        expect_nobody_holds(name);
    }
}

// Two threads, one per slot, open, write, read back and close their own
// mailboxes as fast as they can: each slot only ever reads its own text.
TEST(Threads, TwoSlotsUsedByTwoThreadsStayApart)
{
    std::string first = unique_name("un");
    std::string second = unique_name("deux");
    ProcessResult ran = run_program(
        thread_host(), {"two-slots", first, second, "3000", std::to_string(run_seed())}, 60000);
    EXPECT_FALSE(ran.timed_out);
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out.rfind("rounds ", 0), 0u) << ran.out;
    std::printf("%s", ran.out.c_str());
    expect_nobody_holds(first);
    expect_nobody_holds(second);
}

}  // namespace
