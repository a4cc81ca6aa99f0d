// Windows: question.bat runs ask.exe, never a script named ask that cmd
// would find first for a plain "ask": cmd looks in the current folder
// before the PATH, and there tries ask.bat and ask.cmd too.
#ifdef _WIN32

#include "example_scripts.h"
#include "process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

class QuestionLookup : public testing::TestWithParam<const char*> {};

// A script named ask in the folder question.bat runs from, that would print
// a reply and succeed: ask.exe runs instead, and with no answering
// application it fails with its own diagnostic.
TEST_P(QuestionLookup, RunsAskExeNotAnAskScriptOfTheCurrentFolder)
{
    std::string folder = test_program_dir() + "\\question_lookup";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string decoy = folder + "\\" + GetParam();
    FILE* file = std::fopen(decoy.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("@echo reponse : pirate\r\n@exit /b 0\r\n", file);
    std::fclose(file);
    char before[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof before, before);
    ASSERT_TRUE(length > 0 && length < sizeof before);
    // The child starts in this process's current folder.
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    ProcessResult result =
        run_script([] { return start_script("question.bat", {"meteo", "Paris"}, false); });
    SetCurrentDirectoryA(before);
    DeleteFileA(decoy.c_str());
    RemoveDirectoryA(folder.c_str());

    EXPECT_EQ(result.exit_code, 1) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("ask: personne d'autre ne tient"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scripts, QuestionLookup, testing::Values("ask.bat", "ask.cmd"));

}  // namespace

#endif
