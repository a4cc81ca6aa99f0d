// Linux: the example shell script against a responder.
#include "bytes.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ExampleScripts, ShellScriptAsksAndUsesTheAnswer)
{
    std::string bin = build_dir() + "/bin";
    const char* path = std::getenv("PATH");
    ASSERT_EQ(setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1), 0);

    ChildProcess peer = start_program(mailbox_peer_path(), {"answer", "20000"});
    ASSERT_TRUE(wait_for_output(peer, "ready", 20000));
    ProcessResult script =
        run_program("/bin/sh", {test_program_dir() + "/sendwait.sh", "meteo", "Paris"});
    ProcessResult answered = finish_program(&peer);

    EXPECT_EQ(script.exit_code, 0) << script.err;
    EXPECT_EQ(script.out, "reponse : recu:meteo/Paris\n");
    EXPECT_EQ(script.err, "");
    EXPECT_EQ(answered.exit_code, 0);
}

TEST(ExampleScripts, ShellScriptWithoutArgumentShowsUsage)
{
    ProcessResult script = run_program("/bin/sh", {test_program_dir() + "/sendwait.sh"});
    EXPECT_EQ(script.exit_code, 2);
    EXPECT_EQ(script.out, "");
    EXPECT_NE(script.err.find("usage"), std::string::npos) << script.err;
}

}  // namespace
