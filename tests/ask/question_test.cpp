// The example scripts' ask form (question.bat, question.sh), run the way a
// caller runs them, against this test process, which answers the request:
// the script prints "reponse : " and the payload exactly, runs nothing of
// the payload or of its arguments, and passes ask's failures on.
#include "example_scripts.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "request.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

#ifdef _WIN32
const char kScript[] = "question.bat";
#else
const char kScript[] = "question.sh";
#endif

// Runs the script with args and answers its request (answer_script).
ScriptExchange question(const std::vector<std::string>& args, const std::string* payload)
{
    return answer_script(
        [&](bool delayed_expansion) { return start_script(kScript, args, delayed_expansion); },
        payload);
}

class QuestionPrintsPayload : public testing::TestWithParam<std::string> {};

TEST_P(QuestionPrintsPayload, Exactly)
{
    ScriptExchange exchange = question({"meteo", "Paris"}, &GetParam());
    EXPECT_EQ(exchange.body, "meteo|||Paris");
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    EXPECT_EQ(exchange.script.out, as_printed("reponse : " + GetParam() + "\n"));
    EXPECT_EQ(exchange.script.err, "");
}

// What cmd and sh treat specially, texts that look like a failure line
// (":: echec N::" was once the script's own), and quotes followed by blanks.
INSTANTIATE_TEST_SUITE_P(Payloads, QuestionPrintsPayload,
                         testing::Values("bonjour", "", "a&b", "a & echo pirate", "a | b", "<x>",
                                         "a^b", "100%", "%PATH%", "!x!", ";debut", "\"a&b\"",
                                         "a\"&\"b", ")", "=egal", "a=b", "/?", "\\c", "-n", "$(echo pirate)",
                                         "`echo pirate`", "*", "::echec", ":: echec 1::",
                                         "::echec 1::", "::echec 2::", "::echec 9009::",
                                         "a\" b", "\"  ", "\" x\"  y\" ", "\""));

class QuestionPassesArguments : public testing::TestWithParam<std::vector<std::string>> {};

// The arguments reach ask as the caller quoted them, a head that starts
// with a dash included.
TEST_P(QuestionPassesArguments, Exactly)
{
    std::vector<std::string> args = GetParam();
    std::string tail;
    for (size_t i = 1; i < args.size(); i++)
        tail += args[i];
    if (tail.find('%') != std::string::npos && interpreter_expands_arguments_again())
        GTEST_SKIP() << "this cmd expands a percent sign of %* once more";
    ScriptExchange exchange = question(args, nullptr);
    EXPECT_EQ(exchange.body, args[0] + "|||" + tail);
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    EXPECT_EQ(exchange.script.out, as_printed("reponse : " + tail + "\n"));
    EXPECT_EQ(exchange.script.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, QuestionPassesArguments,
    testing::Values(std::vector<std::string>{"echo", "a&b"},
                    std::vector<std::string>{"echo", "a | b", "<c>"},
                    std::vector<std::string>{"echo", "a^b", "100%"},
                    std::vector<std::string>{"echo", "(x)", ")"},
                    std::vector<std::string>{"-t", "x"}, std::vector<std::string>{"--", "-"},
                    std::vector<std::string>{"", "x"}));

// Arguments as a careless caller writes them (expect_caller_line).
class QuestionCallerLine : public testing::TestWithParam<CallerLine> {};

TEST_P(QuestionCallerLine, PostsWhatTheLineGivesOrRefusesIt)
{
    expect_caller_line(kScript, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Arguments, QuestionCallerLine, testing::ValuesIn(kCallerLines));

// A reply that the script can't carry (cmd's lines hold 8191 characters at
// most, and the batch file takes 8000 bytes) ends it with status 1 and a
// message that says so, never with status 0 and nothing or an empty reply
// printed; sh carries any reply.
TEST(QuestionLongReply, PrintedWholeOrRefusedWithTheLimit)
{
    expect_long_replies(
        [&](bool delayed_expansion) { return start_script(kScript, {"long"}, delayed_expansion); },
        kScript, "ask");
}

// Scripts started at the same moment each get their own reply: the asks
// take turns, and no two scripts share the file that holds ask's output.
// This process answers each request with its tail, once ask has taken the
// last reply (ask clears the mailbox), until every script has had its
// answer or no request has come for 20 s. A round in which cmd could not
// start a program of a script runs again (see run_script).
TEST(Question, ScriptsAtTheSameMomentEachGetTheirOwnReply)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    const int kScripts = 4;
    int answered = 0;
    std::vector<ProcessResult> results;
    for (int run = 1; run <= 3; run++) {
        mailbox_write(&box, "");
        std::vector<ChildProcess> scripts;
        for (int i = 0; i < kScripts; i++)
            scripts.push_back(
                start_script(kScript, {"echo", "script " + std::to_string(i)}, false));
        answered = 0;
        double idle_until = now_seconds() + 40;  // Wine is slow to start the first
        while (answered < kScripts && now_seconds() < idle_until) {
            RequestParts request;
            if (parse_request(box.view, kMailboxSize, &request)) {
                std::string reply = reply_with(std::string(request.tail, request.tail_length));
                mailbox_write(&box, reply.c_str());
                answered++;
                wait_until([&] { return std::string(box.view) != reply; }, 30000);
                idle_until = now_seconds() + 20;
            }
            pause_ms(1);
        }
        results.clear();
        bool could_not_start = false;
        for (ChildProcess& script : scripts) {
            results.push_back(finish_program(&script, 60000));
            could_not_start = could_not_start || interpreter_could_not_start(results.back());
        }
        if (!could_not_start)
            break;
        std::printf("run %d: cmd could not start a program of a script, run again.\n", run);
    }
    EXPECT_EQ(answered, kScripts);
    for (int i = 0; i < kScripts; i++) {
        EXPECT_EQ(results[i].exit_code, 0) << i << ": " << results[i].err;
        EXPECT_EQ(results[i].out, as_printed("reponse : script " + std::to_string(i) + "\n"));
    }
    mailbox_write(&box, "");
    mailbox_close(&box);
}

// ask's failures pass through with its status and its diagnostic, and the
// script prints nothing.
TEST(Question, NoApplicationIsStatusOne)
{
    ProcessResult result =
        run_script([] { return start_script(kScript, {"meteo", "Paris"}, false); });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("ask: personne d'autre ne tient"), std::string::npos) << result.err;
}

// An ask that can't start (none on the PATH): status 1, nothing printed,
// and the interpreter's own message, never a reply.
TEST(Question, NoAskToStartIsStatusOne)
{
    ChildProcess script = start_script_without_programs(kScript, {"meteo", "Paris"});
    ProcessResult result = finish_program(&script, 60000);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
}

// No argument: the script's own usage, in its own name, status 2.
TEST(Question, NoArgumentIsStatusTwo)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    ProcessResult result = run_script([] { return start_script(kScript, {}, false); });
    mailbox_close(&box);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, as_printed(std::string("usage : ") + kScript + " TETE [QUEUE ...]\n"));
}

}  // namespace
