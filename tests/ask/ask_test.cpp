// ask end to end: this test process holds the mailbox "vesko" and plays the
// answering application, writing exact bytes once ask's request is in;
// ask_host answers for the tests that run several asks at once.
#include "bytes.h"
#include "foreign.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "request_cases.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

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
    // Any bytes at all, zero bytes included, the rest of the region zero.
    void put(const std::string& bytes)
    {
        std::string whole = text_then_zeros(bytes);
        std::memcpy(box_.view, whole.data(), kMailboxSize);
    }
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
    put(kOkReply);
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
                    std::vector<std::string>{"-t", "1234567890", "a"}));

enum class After { kCleared, kUntouched };

struct ReplyCase {
    const char* name;
    std::string content;  // what the application writes over the request
    std::string out;      // the payload as given to printf
    int exit_code;
    After after;
    std::string said;     // a part of the diagnostic, when there is one
    const char* timeout = "30";  // ask's -t: short where the timeout must come
};

class AskReads : public Ask, public testing::WithParamInterface<ReplyCase> {};

// What ask does with each kind of answer, waitreply's cases among them.
TEST_P(AskReads, PrintsLeavesAndExitsAsExpected)
{
    const ReplyCase& c = GetParam();
    ChildProcess ask = start_ask({"-t", c.timeout, "q"});
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    put(c.content);
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_EQ(result.out, as_printed(c.out));
    if (c.said.empty())
        EXPECT_EQ(result.err, "");
    else
        EXPECT_TRUE(result.err.rfind("ask: ", 0) == 0 && contains(result.err, c.said))
            << result.err;
    EXPECT_EQ(region(box_), c.after == After::kCleared ? kCleared : text_then_zeros(c.content));
}

const std::string kFullPayload(kMailboxSize - 19, 'p');
const std::string kLongPayload = std::string(150, 'a') + std::string(150, 'b');

INSTANTIATE_TEST_SUITE_P(
    Answers, AskReads,
    testing::Values(
        ReplyCase{"Ready", "RETURN:1000000005OKabc", "abc", 0, After::kCleared, ""},
        ReplyCase{"OneCharacter", "RETURN:1000000003OKabc", "a", 0, After::kCleared, ""},
        ReplyCase{"StatusAlone", "RETURN:1000000002OK", "", 0, After::kCleared, ""},
        ReplyCase{"NoDigits", "RETURN:1xxxxxxxxxOKabc", "", 0, After::kCleared, ""},
        ReplyCase{"BlanksAndSign", "RETURN:1  +000005OKabc", "abc", 0, After::kCleared, ""},
        ReplyCase{"FirstDigitNotOne", "RETURN:9000000005OKabc", "abc", 0, After::kCleared, ""},
        ReplyCase{"ZeroByteInsidePayload", "RETURN:1000000009OKab\0cdef"s, "ab", 0,
                  After::kCleared, ""},
        ReplyCase{"LineBreaksAndEightBitBytes", "RETURN:1000000012OKa\nb\r\ncaf\xe9\n",
                  "a\nb\r\ncaf\xe9\n", 0, After::kCleared, ""},
        ReplyCase{"FullRegionExactLength", "RETURN:1000032750OK" + kFullPayload, kFullPayload,
                  0, After::kCleared, ""},
        ReplyCase{"FullRegionLengthFarBeyond", "RETURN:1999999999OK" + kFullPayload,
                  kFullPayload, 0, After::kCleared, ""},
        // An answer too, but a failed one: nothing printed, the mailbox
        // cleared all the same.
        ReplyCase{"OtherStatus", "RETURN:1000000005KOabc", "", 1, After::kCleared,
                  "le statut \"KO\" et non \"OK\", charge \"abc\"."},
        ReplyCase{"OtherStatusEscaped", "RETURN:1000000005E1a\nb", "", 1, After::kCleared,
                  "le statut \"E1\" et non \"OK\", charge \"a\\x0ab\"."},
        ReplyCase{"OtherStatusNoPayload", "RETURN:1000000002NO", "", 1, After::kCleared,
                  "le statut \"NO\" et non \"OK\", charge \"\"."},
        ReplyCase{"OtherStatusLongPayload", "RETURN:1000000302KO" + kLongPayload, "", 1,
                  After::kCleared,
                  "charge \"" + std::string(150, 'a') + std::string(50, 'b') + "\" (coupee)."},
        // Shorter than its length says, zeros behind: never whole, so the
        // timeout comes, and the reply stays.
        ReplyCase{"LengthBeyondTheText", "RETURN:1000000050OKabc", "", 1, After::kUntouched,
                  "plus courte que sa longueur N = 50.", "4"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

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

struct TimeoutCase {
    const char* name;
    bool write;           // whether the application writes over the request
    std::string content;  // what it writes
    std::string left;     // what the mailbox holds afterwards
    std::string said;
    bool taken_back;
};

class AskTimesOut : public Ask, public testing::WithParamInterface<TimeoutCase> {};

// No whole answer in time: ask says why in waitreply's words, and takes its
// request back when it is still there, and only then.
TEST_P(AskTimesOut, SaysWhyAndTakesOnlyItsRequestBack)
{
    const TimeoutCase& c = GetParam();
    // Long enough for this test to write before it runs out, on a busy
    // machine too.
    ChildProcess ask = start_ask({"-t", "4", "q"});
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    if (c.write)
        put(c.content);
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("ask: pas de reponse dans le delai : ", 0), 0u) << result.err;
    EXPECT_TRUE(contains(result.err, c.said)) << result.err;
    EXPECT_EQ(contains(result.err, "la requete est retiree"), c.taken_back) << result.err;
    EXPECT_EQ(region(box_), text_then_zeros(c.left));
    EXPECT_GE(result.seconds, 3.9);
}

INSTANTIATE_TEST_SUITE_P(
    LastLooks, AskTimesOut,
    testing::Values(
        TimeoutCase{"Unanswered", false, "", "", "une requete sans reponse", true},
        TimeoutCase{"Cleared", true, "", "", "la boite aux lettres est vide", false},
        TimeoutCase{"AnotherRequest", true, "ENVOI:1000000004b|||", "ENVOI:1000000004b|||",
                    "une requete sans reponse", false},
        TimeoutCase{"OtherBytes", true, "autre chose", "autre chose", "\"autre chose\"", false},
        TimeoutCase{"HalfAReply", true, "RETURN:1000000012OKhel", "RETURN:1000000012OKhel",
                    "N = 12", false}),
    [](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

// A standard output that refuses every write: the reply stays, as waitreply
// leaves it, for another try.
TEST_F(Ask, ReplyStaysWhenStandardOutputFails)
{
    StartOptions unwritable;
    unwritable.out = ChildOutput::kUnwritable;
    ChildProcess ask = start_ask({"q"}, unwritable);
    ASSERT_TRUE(wait_request("ENVOI:1000000004q|||")) << text();
    put("RETURN:1000000005OKabc");
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "impossible d'ecrire la reponse")) << result.err;
    EXPECT_EQ(region(box_), text_then_zeros("RETURN:1000000005OKabc"));
}

// A second ask waits for the first one's exchange to end before it posts.
TEST_F(Ask, SecondAskWaitsForTheFirstExchange)
{
    ChildProcess first = start_ask({"-t", "60", "un"});
    ASSERT_TRUE(wait_request("ENVOI:1000000005un|||")) << text();
    ChildProcess second = start_ask({"-t", "60", "deux"});
    pause_ms(1000);
    EXPECT_EQ(text(), "ENVOI:1000000005un|||");
    put("RETURN:1000000004OK1!");
    ProcessResult first_result = finish_program(&first);
    ASSERT_TRUE(wait_request("ENVOI:1000000007deux|||")) << text();
    put("RETURN:1000000004OK2!");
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
    put(kOkReply);
    EXPECT_EQ(finish_program(&first).exit_code, 0);
}

// The lock dies with its process.
TEST_F(Ask, KilledAskDoesNotBlockTheNext)
{
    ChildProcess first = start_ask({"-t", "60", "un"});
    ASSERT_TRUE(wait_request("ENVOI:1000000005un|||")) << text();
    kill_program(&first);
    ChildProcess second = start_ask({"-t", "60", "deux"});
    ASSERT_TRUE(wait_request("ENVOI:1000000007deux|||")) << text();
    put(kOkReply);
    ProcessResult result = finish_program(&second);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "ok");
}

class AskStopped : public Ask, public testing::WithParamInterface<int> {};

// Ctrl+C or a termination request: the request is taken back before ask ends.
TEST_P(AskStopped, TakesTheRequestBack)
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
    EXPECT_TRUE(contains(result.err, "ask: la requete est retiree")) << result.err;
    EXPECT_EQ(region(box_), kCleared);
    EXPECT_LT(result.seconds, 50.0);
}

INSTANTIATE_TEST_SUITE_P(Signals, AskStopped, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? "Interrupt" : "Terminate";
                         });

// Stopped while it waits for the lock: it ends, and leaves the other
// exchange alone.
TEST_F(Ask, StoppedWhileWaitingForTheLock)
{
    ChildProcess first = start_ask({"-t", "60", "un"});
    ASSERT_TRUE(wait_request("ENVOI:1000000005un|||")) << text();
    StartOptions signalled;
    signalled.signalled = true;
    ChildProcess second = start_ask({"-t", "60", "deux"}, signalled);
    pause_ms(1000);
    ASSERT_TRUE(signal_program(second, SIGINT));
    ProcessResult result = finish_program(&second);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(contains(result.err, "ask: interrompu avant la reponse.")) << result.err;
    EXPECT_EQ(text(), "ENVOI:1000000005un|||");
    put(kOkReply);
    EXPECT_EQ(finish_program(&first).exit_code, 0);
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
    put(kOkReply);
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

TEST(AskAlone, UnusableMailboxIsARunTimeFailure)
{
    ForeignObject foreign;
    ASSERT_TRUE(make_foreign_object(&foreign, kMailboxName));
    ProcessResult result = run_program(program_path("ask"), {"-t", "60", "abc"});
    EXPECT_EQ(foreign_object_text(foreign), "etranger");
    remove_foreign_object(&foreign);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("ask: ", 0), 0u) << result.err;
    EXPECT_LT(result.seconds, 30.0);
}

}  // namespace
