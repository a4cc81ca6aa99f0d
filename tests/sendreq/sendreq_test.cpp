// sendreq end to end: this test process holds the mailbox "vesko", runs the
// real program and compares the exact bytes it left there.
#include "bytes.h"
#include "mailbox.h"
#include "process.h"
#include "request_cases.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ProcessResult sendreq(const std::vector<std::string>& args)
{
    return run_program(program_path("sendreq"), args);
}

class Sendreq : public HoldsVesko {};

class SendreqPosts : public Sendreq, public testing::WithParamInterface<RequestCase> {};

TEST_P(SendreqPosts, ExactRequestAndNothingElse)
{
    const RequestCase& c = GetParam();
    // Something longer than any request, so that a trace of it would show.
    mailbox_write(&box_, std::string(200, '@').c_str());
    ProcessResult result = sendreq(c.args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), text_then_zeros(c.request));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SendreqPosts, testing::ValuesIn(request_cases()));

TEST_F(Sendreq, BodyOverNinetyNineCharactersIsRejected)
{
    for (const std::vector<std::string>& args : overlong_command_lines()) {
        mailbox_write(&box_, "avant");
        ProcessResult result = sendreq(args);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("sendreq: ", 0), 0u) << result.err;
        EXPECT_EQ(region(box_), text_then_zeros("avant"));
    }
}

TEST_F(Sendreq, NoArgumentGivesUsageAndLeavesTheMailbox)
{
    mailbox_write(&box_, "avant");
    ProcessResult result = sendreq({});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage"), std::string::npos) << result.err;
    EXPECT_EQ(region(box_), text_then_zeros("avant"));
}

TEST_F(Sendreq, HoldsTheMailboxAboutFiftyMilliseconds)
{
    ProcessResult result = sendreq({"abc"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_GE(result.seconds, 0.045);
    EXPECT_LT(result.seconds, 5.0);
}

// Nobody will ever read the request: the exchange has failed.
TEST(SendreqAlone, RequestIsGoneWithoutAnotherHolder)
{
    ProcessResult result = run_program(program_path("sendreq"), {"abc"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("sendreq: personne d'autre ne tient", 0), 0u) << result.err;
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    EXPECT_EQ(region(box), zeros(kMailboxSize));
    mailbox_close(&box);
}

}  // namespace
