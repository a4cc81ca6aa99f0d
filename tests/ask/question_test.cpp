// The example scripts' ask form (question.bat, question.sh), run the way a
// caller runs them, against this test process, which answers the request:
// the script prints "reponse : " and the payload exactly, runs nothing of
// the payload or of its arguments, and passes ask's failures on.
#include "example_scripts.h"
#include "mailbox.h"
#include "message.h"
#include "printed.h"
#include "process.h"

#include <gtest/gtest.h>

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

// What cmd and sh treat specially, and texts that look like the script's
// own failure line.
INSTANTIATE_TEST_SUITE_P(Payloads, QuestionPrintsPayload,
                         testing::Values("bonjour", "", "a&b", "a & echo pirate", "a | b", "<x>",
                                         "a^b", "100%", "%PATH%", "!x!", ";debut", "\"a&b\"",
                                         "a\"&\"b", ")", "=egal", "a=b", "/?", "\\c", "-n", "$(echo pirate)",
                                         "`echo pirate`", "*", "::echec", ":: echec 1::"));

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

// ask's failures pass through with its status and its diagnostic, and the
// script prints nothing.
TEST(Question, NoApplicationIsStatusOne)
{
    ChildProcess script = start_script(kScript, {"meteo", "Paris"}, false);
    ProcessResult result = finish_program(&script, 60000);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("ask: personne d'autre ne tient"), std::string::npos) << result.err;
}

TEST(Question, NoArgumentIsStatusTwo)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    ChildProcess script = start_script(kScript, {}, false);
    ProcessResult result = finish_program(&script, 60000);
    mailbox_close(&box);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage : ask"), std::string::npos) << result.err;
}

}  // namespace
