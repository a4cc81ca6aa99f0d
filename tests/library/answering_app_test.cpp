// The example answering application, running, against the real sendreq and
// waitreply and against texts this test puts in the mailbox "vesko" itself,
// and how it stops.
#include "bytes.h"
#include "loader.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

namespace {

// Wine is slow to start a program.
const int kStartTimeoutMs = 60000;
// Long enough for the application to have looked at a text many times.
const int kSettleMs = 500;

int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

class AnsweringApp : public HoldsVesko {
protected:
    void SetUp() override
    {
        HoldsVesko::SetUp();
        if (HasFatalFailure())
            return;
        mailbox_write(&box_, "");
        app_ = start_program(program_path("answering_app"), {});
        ASSERT_NE(app_.native, nullptr);
        ASSERT_TRUE(wait_for_output(app_, "pret", kStartTimeoutMs)) << output_so_far(app_);
    }
    void TearDown() override
    {
        kill_program(&app_);
        HoldsVesko::TearDown();
    }

    // Puts text in the mailbox and waits for the application to replace it
    // with a reply.
    bool answered(const std::string& text)
    {
        mailbox_write(&box_, text.c_str());
        return wait_until([&] { return region(box_).compare(0, 7, "RETURN:") == 0; }, 10000);
    }

    ChildProcess app_;
};

struct DemoCase {
    std::vector<std::string> args;
    std::string printed;
};

class AnsweringAppAnswers : public AnsweringApp, public testing::WithParamInterface<DemoCase> {};

TEST_P(AnsweringAppAnswers, WhatWaitreplyPrints)
{
    ProcessResult sent = run_program(program_path("sendreq"), GetParam().args);
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
    ProcessResult waited = run_program(program_path("waitreply"), {});
    EXPECT_EQ(waited.exit_code, 0) << waited.err;
    EXPECT_EQ(waited.out, GetParam().printed);
    EXPECT_EQ(region(box_), text_then_zeros(""));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AnsweringAppAnswers,
    testing::Values(DemoCase{{"echo", "bonjour"}, "bonjour"},
                    DemoCase{{"upper", "bonjour"}, "BONJOUR"},
                    DemoCase{{"traduire", "bonjour"}, "commande inconnue : traduire"},
                    DemoCase{{"echo", "a b", "c"}, "a bc"},
                    DemoCase{{"upper", "caf\xe9 Ok-1|||z"}, "CAF\xe9 OK-1|||Z"},
                    DemoCase{{"ECHO", "x"}, "commande inconnue : ECHO"},
                    DemoCase{{""}, "commande inconnue : "}));

// The reply's exact bytes, and one answer per request posted: the reply
// replaces the request, and the same request posted again is answered again.
TEST_F(AnsweringApp, AnswersEachRequestOnceInTheReplyLayout)
{
    const std::string request = "ENVOI:1000000009echo|||abc";
    for (int round = 1; round <= 2; round++) {
        ASSERT_TRUE(answered(request)) << "round " << round;
        EXPECT_EQ(region(box_), text_then_zeros("RETURN:1000000005OKabc"));
        pause_ms(kSettleMs);
        EXPECT_EQ(region(box_), text_then_zeros("RETURN:1000000005OKabc"));
        EXPECT_EQ(count_of(output_so_far(app_), "requete :"), round);
    }

    // An empty tail: a reply with no payload, which waitreply leaves alone.
    ASSERT_TRUE(answered("ENVOI:1000000007echo|||"));
    EXPECT_EQ(region(box_), text_then_zeros("RETURN:1000000002OK"));
}

// The same request posted again right after its reply was taken, before the
// application's next look, is a new request: each example answers it, as
// often as it comes, whether the test writes it itself (the reply cleared
// and the request posted within a millisecond), ask posts it, or sendreq
// and waitreply do.
enum class Example { kCpp, kPython };

class SameRequestAgain : public HoldsVesko, public testing::WithParamInterface<Example> {
protected:
    void SetUp() override
    {
        if (GetParam() == Example::kPython && std::string(VESKO_PYTHON).empty())
            GTEST_SKIP() << "no Python 3 interpreter for this build";
        HoldsVesko::SetUp();
        if (HasFatalFailure())
            return;
        mailbox_write(&box_, "");
        if (GetParam() == Example::kCpp)
            app_ = start_program(program_path("answering_app"), {});
        else
            app_ = start_program(VESKO_PYTHON,
                                 {VESKO_PYTHON_EXAMPLE, "--library", vesko_library_path()});
        ASSERT_NE(app_.native, nullptr);
        ASSERT_TRUE(wait_for_output(app_, "pret", kStartTimeoutMs)) << output_so_far(app_);
    }
    void TearDown() override
    {
        kill_program(&app_);
        if (GetParam() == Example::kPython && std::string(VESKO_PYTHON).empty())
            return;
        HoldsVesko::TearDown();
    }

    ChildProcess app_;
};

TEST_P(SameRequestAgain, PostedWithinAMillisecondOfTheReplyIsAnswered)
{
    const std::string request = "ENVOI:1000000013echo|||pareil";
    const std::string reply = text_then_zeros("RETURN:1000000008OKpareil");
    mailbox_write(&box_, request.c_str());
    for (int round = 1; round <= 5; round++) {
        // Looks every millisecond, so that the request is back long before
        // the application's next look.
        bool answered = false;
        for (double deadline = now_seconds() + 10; !answered && now_seconds() < deadline;) {
            answered = region(box_) == reply;
            if (!answered)
                pause_ms(1);
        }
        ASSERT_TRUE(answered) << "round " << round << ": " << region(box_).substr(0, 40);
        mailbox_write(&box_, "");
        mailbox_write(&box_, request.c_str());
    }
}

TEST_P(SameRequestAgain, AskTenTimesInARowGetsTenAnswers)
{
    std::string failures;
    for (int round = 1; round <= 10; round++) {
        ProcessResult asked = run_program(program_path("ask"), {"-t", "2", "echo", "pareil"});
        if (asked.exit_code != 0 || asked.out != "pareil")
            failures += "round " + std::to_string(round) + ": status " +
                        std::to_string(asked.exit_code) + ", " + asked.err + "\n";
    }
    EXPECT_EQ(failures, "");
    EXPECT_EQ(region(box_), text_then_zeros(""));
}

TEST_P(SameRequestAgain, SendreqThenWaitreplyTenTimesInARowGetTenAnswers)
{
    std::string failures;
    for (int round = 1; round <= 10; round++) {
        ProcessResult sent = run_program(program_path("sendreq"), {"echo", "pareil"});
        ProcessResult waited = run_program(program_path("waitreply"), {});
        if (sent.exit_code != 0 || waited.exit_code != 0 || waited.out != "pareil")
            failures += "round " + std::to_string(round) + ": status " +
                        std::to_string(sent.exit_code) + " then " +
                        std::to_string(waited.exit_code) + ", " + sent.err + waited.err + "\n";
    }
    EXPECT_EQ(failures, "");
    EXPECT_EQ(region(box_), text_then_zeros(""));
}

INSTANTIATE_TEST_SUITE_P(Examples, SameRequestAgain,
                         testing::Values(Example::kCpp, Example::kPython),
                         [](const testing::TestParamInfo<Example>& info) {
                             return std::string(info.param == Example::kCpp ? "Cpp" : "Python");
                         });

// Texts that are not requests stay as they are, and the application still
// answers the next request.
TEST_F(AnsweringApp, LeavesTextsThatAreNotRequests)
{
    const std::string texts[] = {
        "ENVOI:",
        "ENVOI:100000",
        "ENVOI:1000000006abc",
        "ENVOI:10000x0006abc|||",
        "ENVOI 1000000006abc|||",
        "envoi:1000000006abc|||",
        "RETURN:1000000005OKabc",
        "RETURN:1000000005KOabc",
        "bonjour",
    };
    for (const std::string& text : texts) {
        mailbox_write(&box_, text.c_str());
        pause_ms(kSettleMs);
        EXPECT_EQ(region(box_), text_then_zeros(text)) << text;
    }
    EXPECT_EQ(count_of(output_so_far(app_), "requete :"), 0);
    ASSERT_TRUE(answered("ENVOI:1000000008upper|||a"));
    EXPECT_EQ(region(box_), text_then_zeros("RETURN:1000000003OKA"));
}

// Requests as long as the region, with no terminator: the reply is cut to
// what the region holds and never runs past it.
TEST_F(AnsweringApp, AnswersRequestsThatFillTheRegion)
{
    struct Case {
        std::string head;
        std::string reply_start;  // the reply up to its payload
        char filler;              // the rest of the request, and of the payload
        std::string payload_start;
    };
    const std::string long_head(kMailboxSize - 16 - 3 - 10, 'h');
    const Case cases[] = {
        // The tail comes back whole: 19 + 32744 bytes.
        {.head = "echo", .reply_start = "RETURN:1000032746OK", .filler = 'x', .payload_start = ""},
        {.head = "upper", .reply_start = "RETURN:1000032745OK", .filler = 'X', .payload_start = ""},
        // The unknown head does not fit behind its text: the reply is cut to
        // the region, 32767 bytes with no terminator.
        {.head = long_head, .reply_start = "RETURN:1000032750OK", .filler = 'h',
         .payload_start = "commande inconnue : "},
    };
    for (const Case& c : cases) {
        std::string request = "ENVOI:1000032751" + c.head + "|||";
        request += std::string(kMailboxSize - request.size(), c.filler == 'X' ? 'x' : c.filler);
        ASSERT_EQ(request.size(), static_cast<size_t>(kMailboxSize));
        ASSERT_TRUE(answered(request)) << c.reply_start;

        std::string reply = region(box_);
        EXPECT_EQ(reply.substr(0, 19), c.reply_start);
        size_t payload_length = std::stoul(c.reply_start.substr(8, 9)) - 2;
        std::string payload = reply.substr(19, payload_length);
        std::string expected = c.payload_start;
        expected += std::string(payload_length - c.payload_start.size(), c.filler);
        EXPECT_EQ(payload, expected);
        EXPECT_EQ(reply.substr(19 + payload_length), std::string(kMailboxSize - 19 - payload_length, '\0'));
    }
}

// Ctrl+C (SIGINT) and a termination request (SIGTERM; Ctrl+Break on
// Windows) stop it cleanly: it closes its mailbox, unloads the library, says
// so and ends with status 0.
class AnsweringAppStop : public testing::TestWithParam<int> {};

TEST_P(AnsweringAppStop, EndsCleanlyOnTheSignal)
{
    StartOptions signalled;
    signalled.signalled = true;
    ChildProcess app = start_program(program_path("answering_app"), {}, signalled);
    ASSERT_TRUE(wait_for_output(app, "pret", kStartTimeoutMs)) << output_so_far(app);
    if (!signal_program(app, GetParam()))
        GTEST_SKIP() << "this console can't send the event of signal " << GetParam();
    ProcessResult result = finish_program(&app, 10000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string end = as_printed("arret.\n");
    const std::string& out = result.out;
    EXPECT_EQ(out.substr(out.size() < end.size() ? 0 : out.size() - end.size()), end) << out;
}

INSTANTIATE_TEST_SUITE_P(Signals, AnsweringAppStop, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace
