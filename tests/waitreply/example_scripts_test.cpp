// The example scripts against this test process, which answers their
// request: whatever the reply's payload and whatever the arguments hold, the
// script prints "reponse : " and the payload, exactly, and runs nothing of
// either.
#include "example_scripts.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Exchange = ScriptExchange;

// Runs the script with args and answers its request (answer_script).
Exchange ask(const std::vector<std::string>& args, const std::string* payload)
{
    return answer_script(
        [&](bool delayed_expansion) { return start_example_script(args, delayed_expansion); },
        payload);
}

// A test name that shows the text: its letters and digits, and a word for
// each other character.
std::string case_name(size_t index, const std::string& text)
{
    static const struct {
        char c;
        const char* word;
    } words[] = {{'&', "Amp"},   {'|', "Pipe"}, {'<', "Lt"},    {'>', "Gt"},     {'^', "Caret"},
                 {'%', "Pct"},   {'!', "Bang"}, {';', "Semi"},  {'"', "Dq"},     {'\'', "Sq"},
                 {'(', "Lp"},    {')', "Rp"},   {' ', "_"},     {'=', "Eq"},     {'/', "Slash"},
                 {'?', "Qm"},    {'\\', "Bs"}, {'-', "Dash"},  {'$', "Dollar"}, {'`', "Bq"},
                 {'*', "Star"},  {'~', "Tilde"}};
    std::string name = std::to_string(index) + "_";
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
            continue;
        }
        for (const auto& word : words)
            if (word.c == c)
                name += word.word;
    }
    return name;
}

class ScriptPrintsPayload : public testing::TestWithParam<std::string> {};

TEST_P(ScriptPrintsPayload, Exactly)
{
    Exchange exchange = ask({"meteo", "Paris"}, &GetParam());
    EXPECT_EQ(exchange.body, "meteo|||Paris");
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    EXPECT_EQ(exchange.script.out, as_printed("reponse : " + GetParam() + "\n"));
    EXPECT_EQ(exchange.script.err, "");
}

// The characters that cmd and sh treat specially, where the reply starts,
// inside it and at its end.
INSTANTIATE_TEST_SUITE_P(
    Payloads, ScriptPrintsPayload,
    testing::Values("bonjour", "a&b", "a & echo pirate", "a | b", "<x>", "a>b", "a^b", "^",
                    "100%", "%PATH%", "%~dp0", "!x!", "x!PATH!y", ";debut", "\"a&b\"",
                    "a\"&\"b", "(x)", ")", " devant", "=egal", "a=b", "/?", "\\c", "a\\nb",
                    "-n", "$(echo pirate)", "`echo pirate`", "$HOME", "*", "'", "%s",
                    "a\" b", "\"  ", "\" x\"  y\" ", "\""),
    [](const testing::TestParamInfo<std::string>& info) {
        return case_name(info.index, info.param);
    });

class ScriptPassesArguments : public testing::TestWithParam<std::vector<std::string>> {};

// The arguments reach sendreq as the caller quoted them, and come back in the
// reply of an answering application that echoes them.
TEST_P(ScriptPassesArguments, Exactly)
{
    std::vector<std::string> args = {"echo"};
    std::string tail;
    for (const std::string& word : GetParam()) {
        args.push_back(word);
        tail += word;
    }
    if (tail.find('%') != std::string::npos && interpreter_expands_arguments_again())
        GTEST_SKIP() << "this cmd expands a percent sign of %* once more";
    Exchange exchange = ask(args, nullptr);
    EXPECT_EQ(exchange.body, "echo|||" + tail);
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    EXPECT_EQ(exchange.script.out, as_printed("reponse : " + tail + "\n"));
    EXPECT_EQ(exchange.script.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ScriptPassesArguments,
    testing::Values(std::vector<std::string>{"a&b"}, std::vector<std::string>{"a | b", "<c>"},
                    std::vector<std::string>{"a^b", "^"},
                    std::vector<std::string>{"100%", "%PATH%"},
                    std::vector<std::string>{"!x!", "x!PATH!y"}, std::vector<std::string>{";x"},
                    std::vector<std::string>{"(x)", ")"}, std::vector<std::string>{"a b", "*"}),
    [](const testing::TestParamInfo<std::vector<std::string>>& info) {
        std::string words;
        for (const std::string& word : info.param)
            words += word + " ";
        return case_name(info.index, words);
    });

}  // namespace

namespace {

// Runs the script while this process holds the mailbox, without answering:
// for the cases that end before any reply.
ProcessResult run_unanswered(const std::vector<std::string>& args)
{
    Mailbox box;
    if (!mailbox_open(&box, kMailboxName))
        return ProcessResult{};
    mailbox_write(&box, "");
    ProcessResult result = run_script([&] { return start_example_script(args, false); });
    mailbox_write(&box, "");
    mailbox_close(&box);
    return result;
}

// The script keeps sendreq's status: 2 for a bad command line, as for its
// own usage, which is French like its other messages.
TEST(ScriptCommandLine, BadOnesEndWithStatusTwo)
{
    std::string script = example_script_name();
    ProcessResult usage = run_unanswered({});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err, as_printed("usage : " + script + " TETE [QUEUE ...]\n"));

    ProcessResult too_long = run_unanswered({std::string(97, 'h')});
    EXPECT_EQ(too_long.exit_code, 2);
    EXPECT_EQ(too_long.out, "");
    EXPECT_EQ(too_long.err,
              as_printed("sendreq: la requete depasse 99 caracteres, rien n'est envoye.\n"));
}

// Arguments as a careless caller writes them (expect_caller_line).
class ScriptCallerLine : public testing::TestWithParam<CallerLine> {};

TEST_P(ScriptCallerLine, PostsWhatTheLineGivesOrRefusesIt)
{
    expect_caller_line(example_script_name(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Arguments, ScriptCallerLine, testing::ValuesIn(kCallerLines));

// A sendreq that can't start (none on the PATH): status 1, nothing
// printed, and the interpreter's own message.
TEST(ScriptCommandLine, NoSendreqToStartIsStatusOne)
{
    ChildProcess script = start_script_without_programs(example_script_name(), {"meteo", "Paris"});
    ProcessResult result = finish_program(&script, 60000);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
}

// sendreq takes an empty head; so does the script.
TEST(ScriptCommandLine, EmptyHeadIsARequest)
{
    Exchange exchange = ask({"", "x"}, nullptr);
    EXPECT_EQ(exchange.body, "|||x");
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    EXPECT_EQ(exchange.script.out, as_printed("reponse : x\n"));
}

// A reply that the script can't carry (cmd's lines hold 8191 characters at
// most, and the batch file takes 8000 bytes) ends it with status 1 and a
// message that says so, never with status 0 and nothing printed; sh carries
// any reply.
TEST(ScriptLongReply, PrintedWholeOrRefusedWithTheLimit)
{
    expect_long_replies(
        [&](bool delayed_expansion) { return start_example_script({"long"}, delayed_expansion); },
        example_script_name(), "waitreply");
}

}  // namespace
