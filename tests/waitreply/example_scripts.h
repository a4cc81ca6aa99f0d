// The example scripts (ask.bat, ask.sh), run the way a caller runs them.
#ifndef VESKO_TEST_EXAMPLE_SCRIPTS_H
#define VESKO_TEST_EXAMPLE_SCRIPTS_H

#include "mailbox.h"
#include "message.h"
#include "process.h"

#include <string>
#include <vector>

// Starts this platform's example script with the build tree's programs first
// on the PATH, from a caller that quotes every argument as its own language
// requires (a batch file on Windows, sh on Linux), so that the script gets
// exactly args. On Windows, delayed_expansion runs the caller's cmd with
// delayed expansion on, as some machines have it by default; the arguments
// must then hold no "!" or "^".
ChildProcess start_example_script(const std::vector<std::string>& args, bool delayed_expansion);

// The same for another script of the test folder, by its file name
// ("question.sh", "question.bat").
ChildProcess start_script(const std::string& script, const std::vector<std::string>& args,
                          bool delayed_expansion);

// One exchange of a script with this test process, which plays the
// answering application on "vesko".
struct ScriptExchange {
    std::string body;  // the request's body that came in
    ProcessResult script;
};

// Starts a script through start(delayed_expansion), waits for its request
// and answers it with payload, or with the request's tail when payload is
// null. The arguments can't go through a cmd with delayed expansion on, the
// payload can: delayed expansion is on when there is a payload.
template <typename Start>
ScriptExchange answer_script(Start start, const std::string* payload)
{
    ScriptExchange exchange;
    Mailbox box;
    if (!mailbox_open(&box, kMailboxName))
        return exchange;
    mailbox_write(&box, "");
    ChildProcess script = start(payload != nullptr);
    RequestView request;
    // Wine is slow to start cmd and the programs.
    if (wait_until([&] { return parse_request(box.view, kMailboxSize, &request); }, 30000)) {
        exchange.body = std::string(request.head, request.head_length) + "|||" +
                        std::string(request.tail, request.tail_length);
        std::string answer =
            payload ? *payload : std::string(request.tail, request.tail_length);
        char field[kLengthFieldWidth + 1];
        format_length_field(static_cast<long>(kReplyStatusSize + answer.size()), field);
        std::string reply = kReplyKeyword + std::string(field) + kStatusOk + answer;
        mailbox_write(&box, reply.c_str());
    }
    exchange.script = finish_program(&script, 60000);
    mailbox_write(&box, "");
    mailbox_close(&box);
    return exchange;
}

// The script's file name, as its messages name it: "ask.bat" or "ask.sh".
const char* example_script_name();

// Windows only: the command interpreter, %ComSpec% or else cmd.exe in the
// system folder.
std::string command_interpreter();

// True where the interpreter expands the percent signs that %* brings into
// a batch line once more: Wine's cmd does, the real cmd.exe does not. The
// arguments can't carry a percent sign there.
bool interpreter_expands_arguments_again();

#endif
