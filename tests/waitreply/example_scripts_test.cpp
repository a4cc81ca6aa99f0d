// The example scripts against this test process, which answers their
// request: whatever the reply's payload and whatever the arguments hold, the
// script prints "reponse : " and the payload, exactly, and runs nothing of
// either.
#include "example_scripts.h"
#include "mailbox.h"
#include "message.h"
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
                    "-n", "$(echo pirate)", "`echo pirate`", "$HOME", "*", "'", "%s"),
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
