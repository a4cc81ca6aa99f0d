// Test support for GoogleTest programs: mailbox names of the running test's
// own, and the fixture of the tests that hold the fixed mailbox "vesko".
#ifndef VESKO_TEST_VESKO_FIXTURE_H
#define VESKO_TEST_VESKO_FIXTURE_H

#include "mailbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

// A mailbox name that no other test, nor another run of this one, uses:
// "vesko-", the stem, the test's suite and name, and a stamp of this
// process. The same stem gives the same name within one test.
inline std::string unique_name(const std::string& stem)
{
    static const long long stamp =
        std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007LL;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "vesko-" + stem + "-" + test->test_suite_name() + "-" + test->name() +
                       "-" + std::to_string(stamp);
    // Parameterized tests are named "Suite/Test/0".
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name;
}

// Holds "vesko" for the whole test, so that the programs under test find a
// live mailbox and this test sees what they leave in it; it is cleared and
// closed again after the test, whatever its outcome.
class HoldsVesko : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mailbox_open(&box_, kMailboxName)); }
    void TearDown() override
    {
        mailbox_write(&box_, "");
        mailbox_close(&box_);
    }
    Mailbox box_;
};

#endif
