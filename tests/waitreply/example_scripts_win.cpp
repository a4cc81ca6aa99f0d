// Windows: ask.bat, called from a batch file that quotes every argument.
#ifdef _WIN32

#include "example_scripts.h"

#include <windows.h>

#include <cstdio>

std::string command_interpreter()
{
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("ComSpec", path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return "C:\\windows\\system32\\cmd.exe";
    return std::string(path, length);
}

namespace {

// An argument as a batch file writes it: in double quotes, with every
// percent sign doubled.
std::string batch_quoted(const std::string& arg)
{
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

const char* example_script_name()
{
    return "ask.bat";
}

bool interpreter_expands_arguments_again()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ChildProcess start_example_script(const std::vector<std::string>& args, bool delayed_expansion)
{
    return start_script("ask.bat", args, delayed_expansion);
}

ChildProcess start_script(const std::string& script, const std::vector<std::string>& args,
                          bool delayed_expansion)
{
    static bool path_set = false;
    if (!path_set) {
        std::string bin = build_dir() + "\\bin";
        char path[32767];
        DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
        std::string old_path = length > 0 && length < sizeof path ? std::string(path, length) : "";
        SetEnvironmentVariableA("PATH", (bin + ";" + old_path).c_str());
        path_set = true;
    }
    // The caller hands over to ask.bat, which ends the caller with its status.
    std::string caller =
        test_program_dir() + "\\" + script.substr(0, script.find('.')) + "_caller.bat";
    std::string line = "@\"%~dp0" + script + "\"";
    for (const std::string& arg : args)
        line += ' ' + batch_quoted(arg);
    line += "\r\n";
    FILE* file = std::fopen(caller.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
    return start_program(command_interpreter(),
                         {"/d", delayed_expansion ? "/v:on" : "/v:off", "/c", caller});
}

#endif
