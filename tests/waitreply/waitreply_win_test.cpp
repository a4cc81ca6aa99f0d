// Windows: the example batch file, run by cmd.exe, against a responder.
#include "bytes.h"
#include "example_scripts.h"
#include "process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

TEST(ExampleScripts, BatchFileAsksAndUsesTheAnswer)
{
    std::string bin = build_dir() + "\\bin";
    char path[32767];
    DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    std::string old_path = length > 0 && length < sizeof path ? std::string(path, length) : "";
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", (bin + ";" + old_path).c_str()));

    ChildProcess peer = start_program(mailbox_peer_path(), {"answer", "30000"});
    ASSERT_TRUE(wait_for_output(peer, "ready", 20000));
    ProcessResult script = run_program(
        command_interpreter(), {"/c", test_program_dir() + "\\sendwait.bat", "meteo", "Paris"});
    ProcessResult answered = finish_program(&peer);

    EXPECT_EQ(script.exit_code, 0) << script.err;
    EXPECT_EQ(script.out, "reponse : recu:meteo/Paris\r\n");
    EXPECT_EQ(script.err, "");
    EXPECT_EQ(answered.exit_code, 0);
}

}  // namespace
