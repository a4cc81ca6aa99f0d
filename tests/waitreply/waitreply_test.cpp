// waitreply end to end: this test process holds the mailbox "vesko", puts
// exact bytes into it, runs the real program and compares what it printed,
// what it left in the mailbox and its exit status.
#include "bytes.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "reply_cases.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

ProcessResult waitreply(const std::vector<std::string>& args = {})
{
    return run_program(program_path("waitreply"), args);
}

class Waitreply : public HoldsVesko {};

class WaitreplyReads : public Waitreply, public testing::WithParamInterface<ReplyCase> {};

TEST_P(WaitreplyReads, PrintsLeavesAndExitsAsExpected)
{
    const ReplyCase& c = GetParam();
    const ReplyOutcome& expected = *c.waitreply;
    put_content(box_, c.content);
    ProcessResult result = waitreply();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, expected.exit_code) << result.err;
    EXPECT_EQ(result.out, as_printed(expected.out));
    if (expected.exit_code == 0)
        EXPECT_EQ(result.err, "");
    else
        EXPECT_EQ(result.err.rfind("waitreply: ", 0), 0u) << result.err;
    if (expected.after == After::kCleared)
        EXPECT_EQ(region(box_), std::string(kMailboxSize, '\0'));
    else
        EXPECT_EQ(region(box_), text_then_zeros(c.content));
}


// The rows of the table that waitreply shares with ask (reply_cases.h).
INSTANTIATE_TEST_SUITE_P(MailboxContents, WaitreplyReads,
                         testing::ValuesIn(reply_cases_of(&ReplyCase::waitreply)),
                         [](const testing::TestParamInfo<ReplyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Waitreply, UnansweredRequestSurvivesTheFullWait)
{
    const std::string request = "ENVOI:1000000009abc|||def";
    put_content(box_, request);
    ProcessResult result = waitreply();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("waitreply: ", 0), 0u) << result.err;
    EXPECT_EQ(region(box_), text_then_zeros(request));
    // 200 polls of 50 ms.
    EXPECT_GE(result.seconds, 9.0);
    EXPECT_LT(result.seconds, 40.0);
}

TEST_F(Waitreply, ReplyPresentAtStartIsPrintedAfterAboutTwoPolls)
{
    put_content(box_, "RETURN:1000000005OKabc");
    ProcessResult result = waitreply();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "abc");
    // The first poll never matches: two sleeps at least.
    EXPECT_GE(result.seconds, 0.08);
    EXPECT_LT(result.seconds, 1.0);
}

TEST_F(Waitreply, ReplyWrittenLaterIsPrintedSoonAfterIt)
{
    ChildProcess child = start_program(program_path("waitreply"), {});
    pause_ms(3000);
    std::string before = output_so_far(child);
    double written = now_seconds();
    mailbox_write(&box_, "RETURN:1000000007OKlater");
    ProcessResult result = finish_program(&child);
    double after_write = now_seconds() - written;
    EXPECT_EQ(before, "");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "later");
    EXPECT_EQ(region(box_), std::string(kMailboxSize, '\0'));
    // Seen by one snapshot, noticed by the next poll, copied after its sleep.
    EXPECT_GE(after_write, 0.08);
    EXPECT_LT(after_write, 1.5);
}

TEST_F(Waitreply, ArgumentsAreIgnored)
{
    put_content(box_, "RETURN:1000000005OKabc");
    ProcessResult result = waitreply({"--help", "-5", "x y"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "abc");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), std::string(kMailboxSize, '\0'));
}

// A standard output that refuses every write (Linux: /dev/full; Windows: a
// file opened for reading only): the reply stays for another try.
TEST_F(Waitreply, ReplyStaysWhenStandardOutputFails)
{
    const std::string reply = "RETURN:1000000005OKabc";
    mailbox_write(&box_, reply.c_str());
    StartOptions unwritable;
    unwritable.out = ChildOutput::kUnwritable;
    ChildProcess child = start_program(program_path("waitreply"), {}, unwritable);
    ProcessResult result = finish_program(&child);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(region(box_).substr(0, reply.size() + 1), reply + '\0');
}

// The whole exchange between real programs: a responder holds "vesko" and
// answers the request that sendreq posted; waitreply prints its payload.
TEST(Exchange, SendreqThenWaitreplyGetsTheAnswer)
{
    ChildProcess peer = start_program(mailbox_peer_path(), {"answer", "20000"});
    ASSERT_TRUE(wait_for_output(peer, "ready", 20000));

    ProcessResult sent = run_program(program_path("sendreq"), {"HEAD", "TA", "IL"});
    EXPECT_EQ(sent.exit_code, 0) << sent.err;
    ProcessResult reply = waitreply();
    ProcessResult answered = finish_program(&peer);

    EXPECT_EQ(reply.exit_code, 0) << reply.err;
    EXPECT_EQ(reply.out, "recu:HEAD/TAIL");
    EXPECT_EQ(reply.err, "");
    // The responder saw its reply collected: the mailbox was cleared.
    EXPECT_EQ(answered.exit_code, 0);
    EXPECT_EQ(answered.out, as_printed("ready\nanswered\n"));
}

}  // namespace
