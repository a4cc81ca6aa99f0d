// Test support: the example scripts, run the way a caller runs them, against
// the test process, which plays the answering application.
#ifndef VESKO_TEST_EXAMPLE_SCRIPTS_H
#define VESKO_TEST_EXAMPLE_SCRIPTS_H

#include "layout.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "request.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// This platform's scripts: the batch files on Windows, the sh scripts on
// Linux.
#ifdef _WIN32
inline constexpr char kScriptExtension[] = ".bat";
#else
inline constexpr char kScriptExtension[] = ".sh";
#endif

// An example script (examples/scripts/), which the build copies into the
// test folder: its name without the extension, and the program through
// which it waits for the reply.
struct ExampleScript {
    const char* stem;
    const char* waiter;
    // Its file name on this platform, as its messages give it.
    std::string file() const { return stem + std::string(kScriptExtension); }
};

// The example scripts, each named here alone: the pair that sends with
// sendreq and waits with waitreply, and the one that asks in one program.
inline constexpr ExampleScript kSendAndWaitScript = {"sendwait", "waitreply"};
inline constexpr ExampleScript kQuestionScript = {"question", "ask"};
inline constexpr ExampleScript kExampleScripts[] = {kSendAndWaitScript, kQuestionScript};

// Starts a script of the test folder, by its file name, with the build
// tree's programs first on the PATH, from a caller that quotes every
// argument as its own language requires (a batch file on Windows, sh on
// Linux), so that the script gets exactly args. On Windows,
// delayed_expansion runs the caller's cmd with delayed expansion on, as some
// machines have it by default; the arguments must then hold no "!" or "^".
ChildProcess start_script(const std::string& script, const std::vector<std::string>& args,
                          bool delayed_expansion);

// start_script with none of the build tree's programs on the PATH, only the
// system's folders, as on a machine where they were never installed.
ChildProcess start_script_without_programs(const std::string& script,
                                           const std::vector<std::string>& args);

// Starts a script of the test folder from a caller whose line holds raw
// behind the script's name as it stands: the caller's own quoting, right or
// wrong, in the language of this platform's interpreter (cmd's on Windows,
// sh's on Linux).
ChildProcess start_script_line(const std::string& script, const std::string& raw);

// One exchange of a script with this test process, which plays the
// answering application on "vesko".
struct ScriptExchange {
    std::string body;  // the request's body that came in
    ProcessResult script;
};

// The reply that carries answer as its payload.
inline std::string reply_with(const std::string& answer)
{
    char field[kLengthFieldWidth + 1];
    format_length_field(static_cast<long>(kReplyStatusSize + answer.size()), field);
    return kReplyKeyword + std::string(field) + kStatusOk + answer;
}

// True when cmd could not start one of the script's programs: it says
// "Can't recognize" (9009) for a program it found and whose CreateProcess
// failed, as for one it did not find. Under Wine, CreateProcess now and then
// fails at once on a loaded machine and succeeds a moment later (the test
// support's own starts take a few tries for it, see start_program).
inline bool interpreter_could_not_start(const ProcessResult& result)
{
#ifdef _WIN32
    return result.err.find("Can't recognize '") != std::string::npos;
#else
    (void)result;
    return false;
#endif
}

// Says that a script runs again because cmd could not start a program of it.
inline void say_run_again(int run, const ProcessResult& result)
{
    std::printf("run %d: cmd could not start a program of the script, run again:\n%s", run,
                result.err.c_str());
}

// Runs a script started through start() to its end, with a run again, twice
// at most, when cmd could not start one of its programs, so that a test
// about something else does not fail of it; a fault of the script itself
// fails every run. The tests of a program that can't start don't come
// through here.
template <typename Start>
ProcessResult run_script(Start start)
{
    ProcessResult result;
    for (int run = 1; run <= 3; run++) {
        ChildProcess script = start();
        result = finish_program(&script, 60000);
        if (!interpreter_could_not_start(result))
            break;
        say_run_again(run, result);
    }
    return result;
}

// Starts a script through start(delayed_expansion), waits for its request
// and answers it with payload, or with the request's tail when payload is
// null. The arguments can't go through a cmd with delayed expansion on, the
// payload can: delayed expansion is on when there is a payload. A run in
// which cmd could not start a program of the script runs again, as in
// run_script, from an empty mailbox.
template <typename Start>
ScriptExchange answer_script(Start start, const std::string* payload)
{
    ScriptExchange exchange;
    Mailbox box;
    if (!mailbox_open(&box, kMailboxName))
        return exchange;
    for (int run = 1; run <= 3; run++) {
        exchange = ScriptExchange();
        mailbox_write(&box, "");
        ChildProcess script = start(payload != nullptr);
        RequestParts request;
        // Wine is slow to start cmd and the programs.
        if (wait_until([&] { return parse_request(box.view, kMailboxSize, &request); }, 30000)) {
            exchange.body = std::string(request.head, request.head_length) + "|||" +
                            std::string(request.tail, request.tail_length);
            std::string answer =
                payload ? *payload : std::string(request.tail, request.tail_length);
            mailbox_write(&box, reply_with(answer).c_str());
        }
        exchange.script = finish_program(&script, 60000);
        if (!interpreter_could_not_start(exchange.script))
            break;
        say_run_again(run, exchange.script);
    }
    mailbox_write(&box, "");
    mailbox_close(&box);
    return exchange;
}

// The replies around the longest that cmd carries (8000 bytes, as the batch
// files take it; Wine's cmd fails from about 8150), up to the longest the
// region holds, each answered to a script started through
// start(delayed_expansion) with the head "long": the script prints the
// whole payload with status 0 where the platform's scripts carry it, else
// it ends with status 1 and the message of the batch file, which names the
// program to redirect (waitreply or ask).
template <typename Start>
void expect_long_replies(Start start, const std::string& script, const std::string& program)
{
    const size_t lengths[] = {8000, 8001, 8140, 8153, 8200, 8203, 20000, kMailboxSize - 19};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string payload(length, 'r');
        payload.back() = 'z';
        ScriptExchange exchange = answer_script(start, &payload);
        EXPECT_EQ(exchange.body, "long|||");
#ifdef _WIN32
        bool carried = length <= 8000;
#else
        bool carried = true;
#endif
        if (carried) {
            EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
            EXPECT_EQ(exchange.script.out, as_printed("reponse : " + payload + "\n"));
            EXPECT_EQ(exchange.script.err, "");
        } else {
            EXPECT_EQ(exchange.script.exit_code, 1);
            EXPECT_EQ(exchange.script.out, "");
            EXPECT_EQ(exchange.script.err,
                      as_printed(script + ": la reponse a " + std::to_string(length) +
                                 " octets, plus que les 8000 que cmd peut porter : redirigez la "
                                 "sortie de " + program + " vers un fichier.\n"));
        }
    }
}

// Windows only: the command interpreter, %ComSpec% or else cmd.exe in the
// system folder.
std::string command_interpreter();

// True where the interpreter expands the percent signs that %* brings into
// a batch line once more: Wine's cmd does, the real cmd.exe does not. The
// arguments can't carry a percent sign there.
bool interpreter_expands_arguments_again();

// Arguments as a careless caller writes them: an odd number of quotes, an
// unfinished quote, a percent sign, a quoted "&" behind a word. A script
// posts what the caller's line gives its arguments, as any program gets
// them, and prints the reply with status 0; or it refuses the line with
// status 2 and posts nothing. It never ends with status 0 having posted
// nothing, and runs nothing of its arguments.
struct CallerLine {
    const char* raw;   // the caller's text behind the script's name
    const char* body;  // the request's body that the line gives
};

#ifdef _WIN32
// cmd hands the line over as it stands and the program splits it as every
// Windows program does (a backslash before a quote keeps the quote).
inline constexpr CallerLine kCallerLines[] = {
    {"echo \"a\\\"b\"", "echo|||a\"b"},
    {"echo \"a\\\" b\"", "echo|||a\" b"},
    {"echo \"100%%\"", "echo|||100%"},
    {"echo \"100%%\" \"%%PATH%%\"", "echo|||100%%PATH%"},
    {"echo \"abc", "echo|||abc"},
    {"echo x\"&echo pirate\"", "echo|||x&echo pirate"},
    {"echo \"a^b\" \"x)\"", "echo|||a^bx)"},
    {"echo /?", "echo|||/?"},
    {"x\"&echo pirate\" t", "x&echo pirate|||t"},
    {"\"a\\\"b\" t", "a\"b|||t"},
};
#else
inline constexpr CallerLine kCallerLines[] = {
    {"echo \"a\\\"b\"", "echo|||a\"b"},
    {"echo \"a\\\" b\"", "echo|||a\" b"},
    {"echo '100%%'", "echo|||100%%"},
    {"echo x\"&echo pirate\"", "echo|||x&echo pirate"},
    {"echo /?", "echo|||/?"},
    {"x\"&echo pirate\" t", "x&echo pirate|||t"},
    {"\"a\\\"b\" t", "a\"b|||t"},
};
#endif

inline void expect_caller_line(const std::string& script, const CallerLine& line)
{
    std::string body = line.body;
    if (body.find('%') != std::string::npos && interpreter_expands_arguments_again()) {
        // This cmd expands the percent signs of %* once more: what it posts
        // is not the caller's text, but what it posts is what it prints.
        body.clear();
    }
    ScriptExchange exchange =
        answer_script([&](bool) { return start_script_line(script, line.raw); }, nullptr);
    ASSERT_FALSE(exchange.script.exit_code == 0 && exchange.body.empty())
        << "status 0, nothing posted; standard error: " << exchange.script.err;
    if (exchange.script.exit_code == 2) {
        EXPECT_EQ(exchange.body, "");
        EXPECT_EQ(exchange.script.out, "");
        EXPECT_NE(exchange.script.err, "");
        return;
    }
    if (!body.empty()) {
        EXPECT_EQ(exchange.body, body);
    }
    EXPECT_EQ(exchange.script.exit_code, 0) << exchange.script.err;
    std::string tail = exchange.body.substr(exchange.body.find("|||") + 3);
    EXPECT_EQ(exchange.script.out, as_printed("reponse : " + tail + "\n"));
    EXPECT_EQ(exchange.script.err, "");
}

#endif
