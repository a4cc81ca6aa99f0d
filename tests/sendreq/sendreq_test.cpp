// sendreq end to end: this test process holds the mailbox "vesko", runs the
// real program and compares the exact bytes it left there.
#include "bytes.h"
#include "foreign.h"
#include "mailbox.h"
#include "process.h"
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

struct PostCase {
    std::vector<std::string> args;
    std::string request;
};

class SendreqPosts : public Sendreq, public testing::WithParamInterface<PostCase> {};

TEST_P(SendreqPosts, ExactRequestAndNothingElse)
{
    const PostCase& c = GetParam();
    // Something longer than any request, so that a trace of it would show.
    mailbox_write(&box_, std::string(200, '@').c_str());
    ProcessResult result = sendreq(c.args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), text_then_zeros(c.request));
}

const std::string head96(96, 'h');
const std::string tail95(95, 't');

INSTANTIATE_TEST_SUITE_P(
    CommandLines, SendreqPosts,
    testing::Values(
        PostCase{{"abc"}, "ENVOI:1000000006abc|||"},
        PostCase{{"abc", "de", "f"}, "ENVOI:1000000009abc|||def"},
        PostCase{{"a b", "c"}, "ENVOI:1000000007a b|||c"},
        PostCase{{""}, "ENVOI:1000000003|||"},
        PostCase{{"*"}, "ENVOI:1000000004*|||"},
        PostCase{{"a\"b", "c\\d", "e f\\"}, "ENVOI:1000000013a\"b|||c\\de f\\"},
        PostCase{{"echo", "caf\xe9", "\x01\x7f"}, "ENVOI:1000000013echo|||caf\xe9\x01\x7f"},
        PostCase{{head96}, "ENVOI:1000000099" + head96 + "|||"},
        PostCase{{"h", tail95}, "ENVOI:1000000099h|||" + tail95}));

TEST_F(Sendreq, BodyOverNinetyNineCharactersIsRejected)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{std::string(97, 'h')},
          std::vector<std::string>{"h", tail95, "t"},
          std::vector<std::string>{std::string(5000, 'x')}}) {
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

TEST(SendreqAlone, UnusableMailboxIsARunTimeFailure)
{
    ForeignObject foreign;
    ASSERT_TRUE(make_foreign_object(&foreign, kMailboxName));
    ProcessResult result = run_program(program_path("sendreq"), {"abc"});
    EXPECT_EQ(foreign_object_text(foreign), "etranger");
    remove_foreign_object(&foreign);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("sendreq: ", 0), 0u) << result.err;
}

}  // namespace
