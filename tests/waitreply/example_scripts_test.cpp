// The example scripts against this test process, which answers their
// request: whatever the reply's payload and whatever the arguments hold,
// each script prints "reponse : " and the payload, exactly, and runs nothing
// of either. The tests of the ask form alone are question_test.cpp's.
#include "example_scripts.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Exchange = ScriptExchange;

// Runs the script with args and answers its request (answer_script).
Exchange ask(const ExampleScript& script, const std::vector<std::string>& args,
             const std::string* payload)
{
    return answer_script(
        [&](bool delayed) { return start_script(script.file(), args, delayed); }, payload);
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
                 {'*', "Star"},  {'~', "Tilde"}, {':', "Colon"}};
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

// A case of a script: the script, and the payload or the command line.
template <typename Case>
struct ScriptCase {
    ExampleScript script;
    Case value;
};

template <typename Case>
std::vector<ScriptCase<Case>> cases_of(const ExampleScript& script,
                                       const std::vector<Case>& values)
{
    std::vector<ScriptCase<Case>> cases;
    for (const Case& value : values)
        cases.push_back({script, value});
    return cases;
}

class ScriptPrintsPayload : public testing::TestWithParam<ScriptCase<std::string>> {};

TEST_P(ScriptPrintsPayload, Exactly)
{
    const auto& [script, payload] = GetParam();
    Exchange exchange = ask(script, {"meteo", "Paris"}, &payload);
    EXPECT_EQ(exchange.body, "meteo|||Paris");
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    EXPECT_EQ(exchange.script.out, as_printed("reponse : " + payload + "\n"));
    EXPECT_EQ(exchange.script.err, "");
}

std::string payload_name(const testing::TestParamInfo<ScriptCase<std::string>>& info)
{
    return case_name(info.index, info.param.value);
}

// The characters that cmd and sh treat specially, where the reply starts,
// inside it and at its end.
INSTANTIATE_TEST_SUITE_P(
    Payloads, ScriptPrintsPayload,
    testing::ValuesIn(cases_of<std::string>(
        kSendAndWaitScript,
        {"bonjour", "a&b", "a & echo pirate", "a | b", "<x>", "a>b", "a^b", "^", "100%", "%PATH%",
         "%~dp0", "!x!", "x!PATH!y", ";debut", "\"a&b\"", "a\"&\"b", "(x)", ")", " devant",
         "=egal", "a=b", "/?", "\\c", "a\\nb", "-n", "$(echo pirate)", "`echo pirate`", "$HOME",
         "*", "'", "%s", "a\" b", "\"  ", "\" x\"  y\" ", "\""})),
    payload_name);

// The same, and texts that look like a failure line (":: echec N::" was
// once the ask form's own), and an empty reply.
INSTANTIATE_TEST_SUITE_P(
    QuestionPayloads, ScriptPrintsPayload,
    testing::ValuesIn(cases_of<std::string>(
        kQuestionScript,
        {"bonjour", "", "a&b", "a & echo pirate", "a | b", "<x>", "a^b", "100%", "%PATH%", "!x!",
         ";debut", "\"a&b\"", "a\"&\"b", ")", "=egal", "a=b", "/?", "\\c", "-n", "$(echo pirate)",
         "`echo pirate`", "*", "::echec", ":: echec 1::", "::echec 1::", "::echec 2::",
         "::echec 9009::", "a\" b", "\"  ", "\" x\"  y\" ", "\""})),
    payload_name);

using Words = std::vector<std::string>;

class ScriptPassesArguments : public testing::TestWithParam<ScriptCase<Words>> {};

// The arguments reach the program that posts the request (sendreq, ask) as
// the caller quoted them, and come back in the reply of an answering
// application that echoes them.
TEST_P(ScriptPassesArguments, Exactly)
{
    const auto& [script, args] = GetParam();
    std::string tail;
    for (size_t i = 1; i < args.size(); i++)
        tail += args[i];
    if (tail.find('%') != std::string::npos && interpreter_expands_arguments_again())
        GTEST_SKIP() << "this cmd expands a percent sign of %* once more";
    Exchange exchange = ask(script, args, nullptr);
    EXPECT_EQ(exchange.body, args[0] + "|||" + tail);
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    EXPECT_EQ(exchange.script.out, as_printed("reponse : " + tail + "\n"));
    EXPECT_EQ(exchange.script.err, "");
}

std::string words_name(const testing::TestParamInfo<ScriptCase<Words>>& info)
{
    std::string words;
    for (const std::string& word : info.param.value)
        words += word + " ";
    return case_name(info.index, words);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ScriptPassesArguments,
    testing::ValuesIn(cases_of<Words>(
        kSendAndWaitScript,
        {{"echo", "a&b"}, {"echo", "a | b", "<c>"}, {"echo", "a^b", "^"},
         {"echo", "100%", "%PATH%"}, {"echo", "!x!", "x!PATH!y"}, {"echo", ";x"},
         {"echo", "(x)", ")"}, {"echo", "a b", "*"}})),
    words_name);

// The same, a head that starts with a dash and an empty one included.
INSTANTIATE_TEST_SUITE_P(
    QuestionArguments, ScriptPassesArguments,
    testing::ValuesIn(cases_of<Words>(
        kQuestionScript,
        {{"echo", "a&b"}, {"echo", "a | b", "<c>"}, {"echo", "a^b", "100%"}, {"echo", "(x)", ")"},
         {"-t", "x"}, {"--", "-"}, {"", "x"}})),
    words_name);

using ScriptLine = std::tuple<ExampleScript, CallerLine>;

// Arguments as a careless caller writes them (expect_caller_line), for
// every script.
class ScriptCallerLine : public testing::TestWithParam<ScriptLine> {};

TEST_P(ScriptCallerLine, PostsWhatTheLineGivesOrRefusesIt)
{
    expect_caller_line(std::get<0>(GetParam()).file(), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Arguments, ScriptCallerLine,
                         testing::Combine(testing::ValuesIn(kExampleScripts),
                                          testing::ValuesIn(kCallerLines)),
                         [](const testing::TestParamInfo<ScriptLine>& info) {
                             return std::string(std::get<0>(info.param).stem) + "_" +
                                    std::to_string(info.index);
                         });

// A reply that the script can't carry (cmd's lines hold 8191 characters at
// most, and the batch files take 8000 bytes) ends it with status 1 and a
// message that says so and names the program to redirect, never with
// status 0 and nothing or an empty reply printed; sh carries any reply.
class ScriptLongReply : public testing::TestWithParam<ExampleScript> {};

TEST_P(ScriptLongReply, PrintedWholeOrRefusedWithTheLimit)
{
    const ExampleScript& script = GetParam();
    expect_long_replies(
        [&](bool delayed) { return start_script(script.file(), {"long"}, delayed); },
        script.file(), script.waiter);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLongReply, testing::ValuesIn(kExampleScripts),
                         [](const testing::TestParamInfo<ExampleScript>& info) {
                             return std::string(info.param.stem);
                         });

// Runs the script while this process holds the mailbox, without answering:
// for the cases that end before any reply.
ProcessResult run_unanswered(const std::vector<std::string>& args)
{
    Mailbox box;
    if (!mailbox_open(&box, kMailboxName))
        return ProcessResult{};
    mailbox_write(&box, "");
    ProcessResult result =
        run_script([&] { return start_script(kSendAndWaitScript.file(), args, false); });
    mailbox_write(&box, "");
    mailbox_close(&box);
    return result;
}

// The script keeps sendreq's status: 2 for a bad command line, as for its
// own usage, which is French like its other messages.
TEST(ScriptCommandLine, BadOnesEndWithStatusTwo)
{
    std::string script = kSendAndWaitScript.file();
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

// A sendreq that can't start (none on the PATH): status 1, nothing
// printed, and the interpreter's own message.
TEST(ScriptCommandLine, NoSendreqToStartIsStatusOne)
{
    ChildProcess script =
        start_script_without_programs(kSendAndWaitScript.file(), {"meteo", "Paris"});
    ProcessResult result = finish_program(&script, 60000);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
}

// sendreq takes an empty head; so does the script.
TEST(ScriptCommandLine, EmptyHeadIsARequest)
{
    Exchange exchange = ask(kSendAndWaitScript, {"", "x"}, nullptr);
    EXPECT_EQ(exchange.body, "|||x");
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    EXPECT_EQ(exchange.script.out, as_printed("reponse : x\n"));
}

}  // namespace
