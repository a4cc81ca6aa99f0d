// Windows: waitreply when its output can't be written, and the example batch
// file, run by cmd.exe, against a responder.
#include "example_scripts.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Runs waitreply with a standard output that refuses every write: a file
// opened for reading only. Returns its exit status.
DWORD run_waitreply_with_unwritable_output()
{
    char folder[MAX_PATH];
    char file[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, "ro", 0, file);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = in;
    PROCESS_INFORMATION info = {};
    std::string path = program_path("waitreply");
    std::string line = "waitreply";
    DWORD code = 0xFFFFFFFF;
    if (CreateProcessA(path.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &info)) {
        WaitForSingleObject(info.hProcess, 30000);
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    CloseHandle(out);
    CloseHandle(in);
    DeleteFileA(file);
    return code;
}

TEST(WaitreplyWindows, ReplyStaysWhenStandardOutputFails)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    const std::string reply = "RETURN:1000000005OKabc";
    mailbox_write(&box, reply.c_str());
    DWORD code = run_waitreply_with_unwritable_output();
    std::string after(box.view, reply.size() + 1);
    mailbox_write(&box, "");
    mailbox_close(&box);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(after, reply + '\0');
}

TEST(ExampleScripts, BatchFileAsksAndUsesTheAnswer)
{
    std::string bin = build_dir() + "\\bin";
    char path[32767];
    DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    std::string old_path = length > 0 && length < sizeof path ? std::string(path, length) : "";
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", (bin + ";" + old_path).c_str()));

    ChildProcess peer = start_program(test_program_path("mailbox_peer"), {"answer", "30000"});
    ASSERT_TRUE(wait_until([&] { return output_so_far(peer) == as_printed("ready\n"); }, 20000));
    ProcessResult script = run_program(
        command_interpreter(), {"/c", test_program_dir() + "\\ask.bat", "meteo", "Paris"});
    ProcessResult answered = finish_program(&peer);

    EXPECT_EQ(script.exit_code, 0) << script.err;
    EXPECT_EQ(script.out, "reponse : recu:meteo/Paris\r\n");
    EXPECT_EQ(script.err, "");
    EXPECT_EQ(answered.exit_code, 0);
}

}  // namespace
