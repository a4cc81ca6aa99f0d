// The example scripts' ask form (question.bat, question.sh), run the way a
// caller runs them, against this test process, which answers the request:
// scripts at the same moment each get their own reply, and the script
// passes ask's failures on. What every example script does with payloads
// and arguments is example_scripts_test.cpp's.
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

// The ask form's file name on this platform.
const std::string kScript = kQuestionScript.file();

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
    EXPECT_EQ(result.err, as_printed("usage : " + kScript + " TETE [QUEUE ...]\n"));
}

}  // namespace
