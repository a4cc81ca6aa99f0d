// ask end to end: this test process holds the mailbox "vesko" and plays the
// answering application, writing exact bytes once ask's request is in;
// ask_host answers for the tests that run several asks at once, and late
// for the one that gives an ask up in front of a real application.
#include "bytes.h"
#include "diagnostics.h"
#include "exchange_lock.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "reply_cases.h"
#include "request_cases.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

const std::string kCleared(kMailboxSize, '\0');

ChildProcess start_ask(const std::vector<std::string>& args, const StartOptions& options = {})
{
    return start_program(program_path("ask"), args, options);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class Ask : public HoldsVesko {
protected:
    // Waits for exactly request in the mailbox (Wine is slow to start).
    bool wait_request(const std::string& request)
    {
        std::string expected = text_then_zeros(request);
        return wait_until([&] { return region(box_) == expected; }, 30000);
    }
    std::string text() const { return std::string(box_.view); }
};

// The one reply these tests give when the payload doesn't matter.
const std::string kOkReply = "RETURN:1000000004OKok";

class AskPosts : public Ask, public testing::WithParamInterface<RequestCase> {};

// The request is sendreq's, byte for byte, and the answer is printed.
TEST_P(AskPosts, ExactRequestThenTheAnswer)
{
    const RequestCase& c = GetParam();
    mailbox_write(&box_, std::string(200, '@').c_str());
    ChildProcess ask = start_ask(c.args);
    ASSERT_TRUE(wait_request(c.request)) << text();
    put_content(box_, kOkReply);
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "ok");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), kCleared);
}

INSTANTIATE_TEST_SUITE_P(BodyRule, AskPosts, testing::ValuesIn(request_cases()));

// Options stop at the head; "--" lets a head start with a dash.
INSTANTIATE_TEST_SUITE_P(
    Options, AskPosts,
    testing::Values(RequestCase{{"--", "-x", "y"}, "ENVOI:1000000006-x|||y"},
                    RequestCase{{"-t", "20", "echo", "-t", "3"}, "ENVOI:1000000010echo|||-t3"},
                    RequestCase{{"-t20.5", "a", "--"}, "ENVOI:1000000006a|||--"}));

TEST_F(Ask, BodyOverNinetyNineCharactersPostsNothing)
{
    for (const std::vector<std::string>& args : overlong_command_lines()) {
        mailbox_write(&box_, "avant");
        ProcessResult result = run_program(program_path("ask"), args);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("ask: ", 0), 0u) << result.err;
        EXPECT_EQ(region(box_), text_then_zeros("avant"));
    }
}

class AskRefuses : public Ask, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(AskRefuses, BadCommandLineGivesUsage)
{
    mailbox_write(&box_, "avant");
    ProcessResult result = run_program(program_path("ask"), GetParam());
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(contains(result.err, "usage : ask")) << result.err;
    EXPECT_EQ(region(box_), text_then_zeros("avant"));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, AskRefuses,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-t", "5"},
                    std::vector<std::string>{"-t"}, std::vector<std::string>{"-q", "a"},
                    std::vector<std::string>{"-t", "", "a"},
                    std::vector<std::string>{"-t", "abc", "a"},
                    std::vector<std::string>{"-t", "-1", "a"},
                    std::vector<std::string>{"-t", "1e3", "a"},
                    std::vector<std::string>{"-t", "1,5", "a"},
                    std::vector<std::string>{"-t", "0x10", "a"},
                    std::vector<std::string>{"-t", ".", "a"},
                    std::vector<std::string>{"-t", "1234567890", "a"},
                    std::vector<std::string>{"-t", "01234567890", "a"},
                    // No time at all: nothing could be asked in it.
                    std::vector<std::string>{"-t", "0", "a"},
                    std::vector<std::string>{"-t", "0.0009", "a"},
                    std::vector<std::string>{"-t", "000", "a"}));

struct InfoCase {
    std::vector<std::string> args;
    std::string out;  // a part of standard output
};

class AskInforms : public Ask, public testing::WithParamInterface<InfoCase> {};

// Help and version go to standard output with status 0, and touch nothing.
TEST_P(AskInforms, OnStandardOutput)
{
    mailbox_write(&box_, "avant");
    ProcessResult result = run_program(program_path("ask"), GetParam().args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(contains(result.out, GetParam().out)) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), text_then_zeros("avant"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, AskInforms,
    testing::Values(InfoCase{{"-h"}, "usage : ask [-t SECONDES] [--] TETE [QUEUE ...]"},
                    InfoCase{{"--help"}, "usage : ask [-t SECONDES] [--] TETE [QUEUE ...]"},
                    InfoCase{{"-t", "5", "--help", "x"}, "usage : ask"},
                    InfoCase{{"--version"}, "ask (vesko) " VESKO_VERSION}));

class AskReads : public Ask, public testing::WithParamInterface<ReplyCase> {};

// What ask does with each kind of reply, waitreply's cases among them.
TEST_P(AskReads, PrintsLeavesAndExitsAsExpected)
{
    const ReplyCase& c = GetParam();
    const ReplyOutcome& expected = *c.ask;
    ChildProcess ask = start_ask({"-t", c.ask_timeout, "q"});
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    put_content(box_, c.content);
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, expected.exit_code) << result.err;
    EXPECT_EQ(result.out, as_printed(expected.out));
    if (expected.said.empty())
        EXPECT_EQ(result.err, "");
    else
        EXPECT_TRUE(result.err.rfind("ask: ", 0) == 0 && contains(result.err, expected.said))
            << result.err;
    EXPECT_EQ(region(box_),
              expected.after == After::kCleared ? kCleared : text_then_zeros(c.content));
}

// The rows of the table that ask shares with waitreply (reply_cases.h).
INSTANTIATE_TEST_SUITE_P(Answers, AskReads, testing::ValuesIn(reply_cases_of(&ReplyCase::ask)),
                         [](const testing::TestParamInfo<ReplyCase>& info) {
                             return std::string(info.param.name);
                         });

class AskHalfWritten : public Ask, public testing::WithParamInterface<std::string> {};

// The application writes the start of its reply, then, a while later, the
// whole of it: only the whole reply is printed.
TEST_P(AskHalfWritten, PrintsOnlyTheWholeReply)
{
    ChildProcess ask = start_ask({"-t", "60", "q"});
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    mailbox_write(&box_, GetParam().c_str());
    pause_ms(500);
    EXPECT_EQ(output_so_far(ask), "");
    EXPECT_EQ(region(box_), text_then_zeros(GetParam()));
    mailbox_write(&box_, "RETURN:1000000012OKhelloworld");
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "helloworld");
    EXPECT_EQ(region(box_), kCleared);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, AskHalfWritten,
                         testing::Values("RETURN:10000000", "RETURN:1000000012OK",
                                         "RETURN:1000000012OKhello",
                                         "RETURN:1000000012OKhelloworl"));

class AskPausedWriter : public Ask, public testing::WithParamInterface<size_t> {};

// A writer that stops in the middle of its copy leaves the first bytes of
// the reply in front of the rest of the request: no look at that counts,
// however long it lasts, and once the writer goes on the whole reply is
// printed.
TEST_P(AskPausedWriter, NeverTakesTheRequestsBytesForTheReply)
{
    const std::string reply = "RETURN:1000000009OKbonjour";
    const std::string request = "ENVOI:1000000014bonjour|||tout";
    ChildProcess ask = start_ask({"-t", "60", "bonjour", "tout"});
    ASSERT_TRUE(wait_request(request)) << text();
    size_t written = GetParam();
    std::memcpy(box_.view, reply.data(), written);
    pause_ms(500);
    EXPECT_EQ(output_so_far(ask), "");
    EXPECT_EQ(text(), reply.substr(0, written) + request.substr(written));
    std::memcpy(box_.view + written, reply.c_str() + written, reply.size() - written + 1);
    std::memset(box_.view + reply.size(), 0, kMailboxSize - reply.size());
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "bonjour");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), kCleared);
}

// Stopped where the status is still the request's, in the payload, and
// with the length's last bytes still to come.
INSTANTIATE_TEST_SUITE_P(Stops, AskPausedWriter, testing::Values(17, 19, 24, 25));

struct TimeoutCase {
    const char* name;
    bool write;           // whether the application writes over the request
    std::string content;  // what it writes
    std::string said;
    bool left;            // the request stays for the next ask, which says so
};

class AskTimesOut : public Ask, public testing::WithParamInterface<TimeoutCase> {};

// No whole answer in time: ask says why in waitreply's words, and leaves
// what the mailbox holds, its own request included, for the next ask.
TEST_P(AskTimesOut, SaysWhyAndLeavesTheMailboxAsItIs)
{
    const TimeoutCase& c = GetParam();
    // Long enough for this test to write before it runs out, on a busy
    // machine too.
    ChildProcess ask = start_ask({"-t", "4", "q"});
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    if (c.write)
        put_content(box_, c.content);
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("ask: pas de reponse dans le delai : ", 0), 0u) << result.err;
    EXPECT_TRUE(contains(result.err, c.said)) << result.err;
    EXPECT_EQ(contains(result.err, "la requete reste dans la boite aux lettres"), c.left)
        << result.err;
    EXPECT_EQ(region(box_), text_then_zeros(c.write ? c.content : "ENVOI:1000000004q|||"));
    EXPECT_GE(result.seconds, 3.9);
}

INSTANTIATE_TEST_SUITE_P(
    LastLooks, AskTimesOut,
    testing::Values(
        TimeoutCase{"Unanswered", false, "", "une requete sans reponse", true},
        TimeoutCase{"OtherBytes", true, "autre chose", "\"autre chose\"", false},
        TimeoutCase{"HalfAReply", true, "RETURN:1000000012OKhel", "N = 12", false}),
    [](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

struct LostCase {
    const char* name;
    std::string content;  // what another program writes over the request
    std::string said;
};

class AskLosesItsRequest : public Ask, public testing::WithParamInterface<LostCase> {};

// Another program takes the request (waitreply) or replaces it (sendreq):
// ask fails at once instead of waiting out its timeout, and leaves what the
// other program wrote.
TEST_P(AskLosesItsRequest, FailsAtOnce)
{
    const LostCase& c = GetParam();
    ChildProcess ask = start_ask({"-t", "60", "q"});
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    double written = now_seconds();
    put_content(box_, c.content);
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, as_printed("ask: " + c.said + "\n"));
    EXPECT_EQ(region(box_), text_then_zeros(c.content));
    EXPECT_LT(now_seconds() - written, 10.0);
}

INSTANTIATE_TEST_SUITE_P(
    OtherPrograms, AskLosesItsRequest,
    testing::Values(LostCase{"Taken", "", kAskRequestTaken},
                    LostCase{"Replaced", "ENVOI:1000000004b|||", kAskRequestReplaced}),
    [](const testing::TestParamInfo<LostCase>& info) { return info.param.name; });

// The answering application ends in the middle of the exchange: ask sees
// within a few checks that nobody else holds the mailbox, instead of
// waiting out its timeout.
TEST_F(Ask, FailsSoonWhenTheApplicationEnds)
{
    ChildProcess ask = start_ask({"-t", "60", "q"});
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    double ended = now_seconds();
    mailbox_close(&box_);
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, as_printed(std::string("ask: ") + kAskNobodyLeft + "\n"));
    // 100 ms on an idle machine; the bound leaves room for a busy one.
    EXPECT_LT(now_seconds() - ended, 10.0);
}

// A standard output that refuses every write: the exchange was over before
// the write, so the reply is gone with it, and ask says it could not write
// it.
TEST_F(Ask, ExchangeEndsBeforeAFailedWrite)
{
    StartOptions unwritable;
    unwritable.out = ChildOutput::kUnwritable;
    ChildProcess ask = start_ask({"q"}, unwritable);
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    put_content(box_, "RETURN:1000000005OKabc");
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "impossible d'ecrire la reponse")) << result.err;
    EXPECT_EQ(region(box_), kCleared);
}

// A second ask waits for the first one's exchange to end before it posts.
TEST_F(Ask, SecondAskWaitsForTheFirstExchange)
{
    ChildProcess first = start_ask({"-t", "60", "un"});
    ASSERT_TRUE(wait_request("ENVOI:1000000005un|||")) << text();
    ChildProcess second = start_ask({"-t", "60", "deux"});
    pause_ms(1000);
    EXPECT_EQ(text(), "ENVOI:1000000005un|||");
    put_content(box_, "RETURN:1000000004OK1!");
    ProcessResult first_result = finish_program(&first);
    ASSERT_TRUE(wait_request("ENVOI:1000000007deux|||")) << text();
    put_content(box_, "RETURN:1000000004OK2!");
    ProcessResult second_result = finish_program(&second);
    EXPECT_EQ(first_result.exit_code, 0) << first_result.err;
    EXPECT_EQ(first_result.out, "1!");
    EXPECT_EQ(second_result.exit_code, 0) << second_result.err;
    EXPECT_EQ(second_result.out, "2!");
}

// The wait for the lock counts against the timeout; nothing is posted.
TEST_F(Ask, WaitForTheLockCountsAgainstTheTimeout)
{
    ChildProcess first = start_ask({"-t", "60", "un"});
    ASSERT_TRUE(wait_request("ENVOI:1000000005un|||")) << text();
    ProcessResult second = run_program(program_path("ask"), {"-t", "1", "deux"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_TRUE(contains(second.err, "un autre echange d'ask n'etait pas fini")) << second.err;
    EXPECT_EQ(text(), "ENVOI:1000000005un|||");
    put_content(box_, kOkReply);
    EXPECT_EQ(finish_program(&first).exit_code, 0);
}

// The lock dies with its process; the request it leaves is drained by the
// next ask, which posts its own only once the late answer is gone.
TEST_F(Ask, KilledAskDoesNotBlockTheNext)
{
    ChildProcess first = start_ask({"-t", "60", "un"});
    ASSERT_TRUE(wait_request("ENVOI:1000000005un|||")) << text();
    kill_program(&first);
    ChildProcess second = start_ask({"-t", "60", "deux"});
    pause_ms(1000);
    EXPECT_EQ(text(), "ENVOI:1000000005un|||");
    put_content(box_, "RETURN:1000000004OK1!");
    ASSERT_TRUE(wait_request("ENVOI:1000000007deux|||")) << text();
    put_content(box_, "RETURN:1000000004OK2!");
    ProcessResult result = finish_program(&second);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "2!");
    EXPECT_EQ(region(box_), kCleared);
}

class AskStopped : public Ask, public testing::WithParamInterface<int> {};

// Ctrl+C or a termination request: ask ends and leaves its request for the
// next ask to drain.
TEST_P(AskStopped, LeavesTheRequest)
{
    StartOptions signalled;
    signalled.signalled = true;
    ChildProcess ask = start_ask({"-t", "60", "q"}, signalled);
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    if (!signal_program(ask, GetParam()))
        GTEST_SKIP() << "this platform's console can't send that signal";
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(contains(result.err, "ask: interrompu avant la reponse.")) << result.err;
    EXPECT_TRUE(contains(result.err, "ask: la requete reste dans la boite")) << result.err;
    EXPECT_EQ(region(box_), text_then_zeros("ENVOI:1000000004q|||"));
    EXPECT_LT(result.seconds, 50.0);
}

INSTANTIATE_TEST_SUITE_P(Signals, AskStopped, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? "Interrupt" : "Terminate";
                         });

// How the first ask of an exchange gives up.
enum class GiveUp { kTimeout, kInterrupt, kTerminate, kKill };

const char* give_up_text(GiveUp how)
{
    static const char* const hows[] = {"Timeout", "Interrupt", "Terminate", "Kill"};
    return hows[static_cast<int>(how)];
}

class AskGivesUpWaiting : public Ask, public testing::WithParamInterface<GiveUp> {};

// Given up while it waits for the lock (its timeout, a stop request, killed):
// it posted nothing, the other exchange goes on undisturbed, and the next ask
// gets its own answer.
TEST_P(AskGivesUpWaiting, LeavesTheOtherExchangeAlone)
{
    GiveUp how = GetParam();
    ChildProcess first = start_ask({"-t", "60", "un"});
    ASSERT_TRUE(wait_request("ENVOI:1000000005un|||")) << text();
    StartOptions signalled;
    signalled.signalled = how == GiveUp::kInterrupt || how == GiveUp::kTerminate;
    ChildProcess second = start_ask({"-t", how == GiveUp::kTimeout ? "2" : "60", "deux"}, signalled);
    if (how == GiveUp::kTimeout) {
        ProcessResult result = finish_program(&second);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_TRUE(contains(result.err, "un autre echange d'ask n'etait pas fini")) << result.err;
    } else {
        pause_ms(1000);
        if (how == GiveUp::kKill) {
            kill_program(&second);
        } else {
            if (!signal_program(second, how == GiveUp::kInterrupt ? SIGINT : SIGTERM))
                GTEST_SKIP() << "this platform's console can't send that signal";
            ProcessResult result = finish_program(&second);
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.err, as_printed(std::string("ask: ") + kAskStopped + "\n"));
        }
    }
    EXPECT_EQ(text(), "ENVOI:1000000005un|||");
    put_content(box_, "RETURN:1000000004OK1!");
    ProcessResult first_result = finish_program(&first);
    EXPECT_EQ(first_result.exit_code, 0) << first_result.err;
    EXPECT_EQ(first_result.out, "1!");
    ChildProcess third = start_ask({"-t", "60", "trois"});
    ASSERT_TRUE(wait_request("ENVOI:1000000008trois|||")) << text();
    put_content(box_, "RETURN:1000000004OK3!");
    ProcessResult third_result = finish_program(&third);
    EXPECT_EQ(third_result.exit_code, 0) << third_result.err;
    EXPECT_EQ(third_result.out, "3!");
}

INSTANTIATE_TEST_SUITE_P(Ways, AskGivesUpWaiting,
                         testing::Values(GiveUp::kTimeout, GiveUp::kInterrupt, GiveUp::kTerminate,
                                         GiveUp::kKill),
                         [](const testing::TestParamInfo<GiveUp>& info) {
                             return give_up_text(info.param);
                         });

// Where it is when it does: its request posted and unanswered, or the
// start of the answer written.
enum class Step { kAfterPosting, kReplyHalfWritten };
// When the application writes (or finishes) its answer to that request:
// before the next ask starts, while the next ask waits for the lock's
// leftover, or never.
enum class LateAnswer { kBeforeTheNext, kWhileTheNextDrains, kNever };

struct GiveUpCase {
    GiveUp how;
    Step step;
    LateAnswer answer;
};

std::string give_up_name(const testing::TestParamInfo<GiveUpCase>& info)
{
    static const char* const steps[] = {"AfterPosting", "ReplyHalfWritten"};
    static const char* const answers[] = {"AnswerBeforeTheNext", "AnswerWhileTheNextDrains",
                                          "NoAnswer"};
    return std::string(give_up_text(info.param.how)) +
           steps[static_cast<int>(info.param.step)] +
           answers[static_cast<int>(info.param.answer)];
}

class AskGivenUp : public Ask, public testing::WithParamInterface<GiveUpCase> {};

// An ask gives up in the middle of its exchange and the application answers
// it late: the next ask never prints that answer. It waits for it and
// discards it before it posts its own request, and prints its own answer;
// when the leftover request is never answered, it runs out on it, says so
// and clears it, and the ask after it gets its own answer.
TEST_P(AskGivenUp, NextAskPrintsOnlyItsOwnAnswer)
{
    const GiveUpCase& c = GetParam();
    StartOptions options;
    options.signalled = c.how == GiveUp::kInterrupt || c.how == GiveUp::kTerminate;
    ChildProcess first = start_ask({"-t", c.how == GiveUp::kTimeout ? "3" : "60", "un"}, options);
    ASSERT_TRUE(wait_request("ENVOI:1000000005un|||")) << text();
    std::string left = "ENVOI:1000000005un|||";
    if (c.step == Step::kReplyHalfWritten) {
        left = "RETURN:1000000004OK1";
        put_content(box_, left);
    }
    if (c.how == GiveUp::kKill) {
        kill_program(&first);
    } else {
        if (c.how != GiveUp::kTimeout &&
            !signal_program(first, c.how == GiveUp::kInterrupt ? SIGINT : SIGTERM))
            GTEST_SKIP() << "this platform's console can't send that signal";
        ProcessResult given_up = finish_program(&first);
        EXPECT_EQ(given_up.exit_code, 1) << given_up.err;
        EXPECT_EQ(given_up.out, "");
    }
    // What the given-up exchange left stays where it is.
    EXPECT_EQ(region(box_), text_then_zeros(left));

    // The answer, or the rest of it: a writer that stopped in the middle
    // goes on from where it stopped.
    const std::string late = "RETURN:1000000004OK1!";
    auto answer = [&] {
        if (c.step == Step::kAfterPosting)
            put_content(box_, late);
        else
            std::memcpy(box_.view + left.size(), late.c_str() + left.size(),
                        late.size() - left.size() + 1);
    };
    if (c.answer == LateAnswer::kBeforeTheNext)
        answer();
    bool never = c.answer == LateAnswer::kNever && c.step == Step::kAfterPosting;
    ChildProcess second = start_ask({"-t", never ? "3" : "60", "deux"});
    std::string own = "deux";
    if (c.answer == LateAnswer::kWhileTheNextDrains && c.step == Step::kAfterPosting) {
        // A leftover request is waited on for the whole timeout.
        pause_ms(1000);
        EXPECT_EQ(region(box_), text_then_zeros(left));
        answer();
    } else if (c.answer == LateAnswer::kWhileTheNextDrains) {
        // A stopped writer's reply counts as settled after a moment, so the
        // next ask may have posted when the writer goes on: the rest of the
        // reply then lands in that request, never making a reply of it.
        ASSERT_TRUE(wait_until(
            [] { return exchange_state(kMailboxName) == ExchangeState::kInProgress; }, 30000));
        answer();
        pause_ms(500);
        if (region(box_) == text_then_zeros("ENVOI:1000000007deux!")) {
            ProcessResult replaced = finish_program(&second);
            EXPECT_EQ(replaced.exit_code, 1);
            EXPECT_EQ(replaced.out, "");
            EXPECT_EQ(replaced.err, as_printed(std::string("ask: ") + kAskRequestReplaced + "\n"));
            put_content(box_, "");
            own = "trois";
            second = start_ask({"-t", "60", own});
        }
    }
    if (never) {
        ProcessResult ran_out = finish_program(&second);
        EXPECT_EQ(ran_out.exit_code, 1);
        EXPECT_EQ(ran_out.out, "");
        EXPECT_EQ(ran_out.err, as_printed(std::string("ask: ") + kAskLeftoverWaits + "\nask: " +
                                          kAskLeftoverCleared + "\n"));
        EXPECT_EQ(region(box_), kCleared);
        own = "trois";
        second = start_ask({"-t", "60", own});
    }
    ASSERT_TRUE(wait_request("ENVOI:100000000" + std::to_string(own.size() + 3) + own + "|||"))
        << text();
    put_content(box_, "RETURN:1000000004OK2!");
    ProcessResult result = finish_program(&second);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "2!");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), kCleared);
}

std::vector<GiveUpCase> give_up_cases()
{
    std::vector<GiveUpCase> cases;
    for (GiveUp how : {GiveUp::kTimeout, GiveUp::kInterrupt, GiveUp::kTerminate, GiveUp::kKill})
        for (Step step : {Step::kAfterPosting, Step::kReplyHalfWritten})
            for (LateAnswer answer : {LateAnswer::kBeforeTheNext, LateAnswer::kWhileTheNextDrains,
                                      LateAnswer::kNever})
                cases.push_back({how, step, answer});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, AskGivenUp, testing::ValuesIn(give_up_cases()), give_up_name);

struct LeftoverCase {
    const char* name;
    std::string content;  // what an earlier exchange left in the mailbox
};

class AskFindsLeftover : public Ask, public testing::WithParamInterface<LeftoverCase> {};

// What an exchange leaves when its ask is killed after the whole answer, or
// when its writer stopped in the middle, or another program's bytes: the
// next ask discards it (a whole reply at once, the rest once it has stayed
// the same for a moment), then posts and prints its own answer.
TEST_P(AskFindsLeftover, DiscardsItThenPosts)
{
    put_content(box_, GetParam().content);
    ChildProcess ask = start_ask({"-t", "60", "deux"});
    ASSERT_TRUE(wait_request("ENVOI:1000000007deux|||")) << text();
    put_content(box_, "RETURN:1000000004OK2!");
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "2!");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), kCleared);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, AskFindsLeftover,
    testing::Values(LeftoverCase{"WholeReply", "RETURN:1000000004OK1!"},
                    LeftoverCase{"WholeReplyOtherStatus", "RETURN:1000000004KO1!"},
                    LeftoverCase{"HalfReply", "RETURN:1000000012OKhel"},
                    LeftoverCase{"HalfHead", "RETURN:10000"},
                    LeftoverCase{"OtherBytes", "autre chose"}),
    [](const testing::TestParamInfo<LeftoverCase>& info) { return info.param.name; });

// The given-up exchange in front of a real application that answers late:
// the first ask runs out, the application answers it after that, and the
// next ask prints its own answer, not that one.
TEST(AskLate, NextAskGetsItsOwnAnswerFromALateApplication)
{
    ChildProcess host = start_program(test_program_path("ask_host"), {"2", "120", "1", "3000"});
    ASSERT_TRUE(wait_for_output(host, "ready"));
    ProcessResult first = run_program(program_path("ask"), {"-t", "1", "echo", "un"});
    EXPECT_EQ(first.exit_code, 1);
    EXPECT_TRUE(contains(first.err, "la requete reste dans la boite")) << first.err;
    ProcessResult second = run_program(program_path("ask"), {"-t", "60", "echo", "deux"});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out, "recu:echo/deux");
    ProcessResult served = finish_program(&host);
    EXPECT_EQ(served.exit_code, 0);
}

#ifndef _WIN32
// The lock, and the leftover's end, come with no time left to post: ask
// says so and posts nothing. The ask is stopped while it drains, so that
// its time runs out meanwhile.
TEST_F(Ask, NoTimeLeftToPost)
{
    put_content(box_, "ENVOI:1000000005un|||");
    StartOptions signalled;
    signalled.signalled = true;
    ChildProcess ask = start_ask({"-t", "1", "deux"}, signalled);
    ASSERT_TRUE(wait_until([&] { return exchange_state(kMailboxName) == ExchangeState::kInProgress; },
                           30000));
    ASSERT_TRUE(signal_program(ask, SIGSTOP));
    put_content(box_, "RETURN:1000000004OK1!");
    pause_ms(1500);
    ASSERT_TRUE(signal_program(ask, SIGCONT));
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, as_printed(std::string("ask: ") + kAskLockTooLate + "\n"));
    EXPECT_EQ(region(box_), kCleared);
}

#endif

// A pipe of a few kilobytes that nobody reads, which a child opens by its
// name as its standard output: a FIFO on Linux, a named pipe on Windows.
struct SmallPipe {
    std::string path;
#ifdef _WIN32
    HANDLE server = INVALID_HANDLE_VALUE;
#else
    int reader = -1;
#endif
};

bool make_small_pipe(SmallPipe* pipe)
{
#ifdef _WIN32
    pipe->path = "\\\\.\\pipe\\vesko-ask-test-" + std::to_string(GetCurrentProcessId());
    pipe->server = CreateNamedPipeA(pipe->path.c_str(), PIPE_ACCESS_INBOUND,
                                    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 4096,
                                    0, nullptr);
    return pipe->server != INVALID_HANDLE_VALUE;
#else
    pipe->path = test_program_dir() + "/ask-fifo-" + std::to_string(getpid());
    if (mkfifo(pipe->path.c_str(), 0600) != 0)
        return false;
    pipe->reader = open(pipe->path.c_str(), O_RDONLY | O_NONBLOCK);
    if (pipe->reader >= 0)
        fcntl(pipe->reader, F_SETPIPE_SZ, 4096);
    return pipe->reader >= 0;
#endif
}

// Whether bytes wait in the pipe.
bool bytes_waiting(const SmallPipe& pipe)
{
#ifdef _WIN32
    DWORD waiting = 0;
    return PeekNamedPipe(pipe.server, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0;
#else
    int waiting = 0;
    return ioctl(pipe.reader, FIONREAD, &waiting) == 0 && waiting > 0;
#endif
}

// Before finish_program, which reads the child's output back by its name:
// on Linux a file takes the FIFO's place, which the child, holding the FIFO
// itself, never sees. On Windows the busy pipe can't be opened again, and
// reads as nothing.
void unname_small_pipe(SmallPipe* pipe)
{
#ifndef _WIN32
    unlink(pipe->path.c_str());
    if (std::FILE* empty = std::fopen(pipe->path.c_str(), "w"))
        std::fclose(empty);
#else
    (void)pipe;
#endif
}

void close_small_pipe(SmallPipe* pipe)
{
#ifdef _WIN32
    CloseHandle(pipe->server);
#else
    close(pipe->reader);
    unlink(pipe->path.c_str());
#endif
}

// A standard output that takes nothing (a small pipe nobody reads): the
// exchange is over before the write, so the next ask goes on, and a stop
// request ends the write.
TEST_F(Ask, BlockedOutputHoldsNothingAndStops)
{
    SmallPipe pipe;
    ASSERT_TRUE(make_small_pipe(&pipe));
    StartOptions blocked;
    blocked.out = ChildOutput::kToFile;
    blocked.out_path = pipe.path;
    blocked.signalled = true;
    ChildProcess ask = start_ask({"-t", "60", "q"}, blocked);
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    put_content(box_, "RETURN:1000032750OK" + kFullPayload);
    ASSERT_TRUE(wait_until([&] { return region(box_) == kCleared; }, 30000));
    EXPECT_TRUE(wait_until([&] { return bytes_waiting(pipe); }, 30000));
    ChildProcess next = start_ask({"-t", "60", "deux"});
    ASSERT_TRUE(wait_request("ENVOI:1000000007deux|||")) << text();
    put_content(box_, kOkReply);
    ProcessResult next_result = finish_program(&next);
    EXPECT_EQ(next_result.exit_code, 0) << next_result.err;
    EXPECT_EQ(next_result.out, "ok");
    ASSERT_TRUE(signal_program(ask, SIGINT));
    double stopped = now_seconds();
    unname_small_pipe(&pipe);
    ProcessResult result = finish_program(&ask);
    EXPECT_LT(now_seconds() - stopped, 10.0);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(contains(result.err, "impossible d'ecrire la reponse")) << result.err;
    close_small_pipe(&pipe);
}

// peekbox says that an exchange is in progress, without taking the lock,
// and peekbox -f when it starts and ends.
TEST_F(Ask, PeekboxSeesTheExchange)
{
    const std::string in_progress = as_printed("un echange d'ask est en cours\n");
    ChildProcess follower = start_program(program_path("peekbox"), {"-f"});
    ASSERT_TRUE(wait_for_output(follower, "tenue par au moins un processus"));
    ChildProcess ask = start_ask({"-t", "60", "q"});
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    ASSERT_TRUE(wait_for_output(follower, "debut d'un echange d'ask")) << output_so_far(follower);
    ProcessResult during = run_program(program_path("peekbox"), {});
    EXPECT_TRUE(contains(during.out, in_progress)) << during.out;
    put_content(box_, kOkReply);
    EXPECT_EQ(finish_program(&ask).exit_code, 0);
    EXPECT_TRUE(wait_for_output(follower, "fin de l'echange d'ask")) << output_so_far(follower);
    ProcessResult after = run_program(program_path("peekbox"), {});
    EXPECT_EQ(after.exit_code, 0);
    EXPECT_FALSE(contains(after.out, in_progress)) << after.out;
}

// Several scripts at once, each with its own word: every one gets its own
// answer.
TEST(AskConcurrent, EachGetsItsOwnReply)
{
#ifdef _WIN32
    const int kAsks = 4;  // Wine starts programs slowly
#else
    const int kAsks = 16;
#endif
    ChildProcess host =
        start_program(test_program_path("ask_host"), {std::to_string(kAsks), "120"});
    ASSERT_TRUE(wait_for_output(host, "ready"));
    std::vector<ChildProcess> asks;
    for (int i = 0; i < kAsks; i++)
        asks.push_back(start_ask({"-t", "60", "echo", "mot" + std::to_string(i)}));
    for (int i = 0; i < kAsks; i++) {
        ProcessResult result = finish_program(&asks[i]);
        EXPECT_EQ(result.exit_code, 0) << i << ": " << result.err;
        EXPECT_EQ(result.out, "recu:echo/mot" + std::to_string(i));
    }
    ProcessResult served = finish_program(&host);
    EXPECT_EQ(served.exit_code, 0);
}

// No answering application: ask fails at once and posts nothing.
TEST(AskAlone, NobodyHoldsTheMailbox)
{
    ProcessResult result = run_program(program_path("ask"), {"-t", "60", "abc"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("ask: personne d'autre ne tient", 0), 0u) << result.err;
    EXPECT_TRUE(contains(result.err, "rien n'est envoye")) << result.err;
    // At once, not after the timeout.
    EXPECT_LT(result.seconds, 30.0);
}

}  // namespace
