// Windows: sendwait.bat, called from a batch file that quotes every argument.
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
    return "sendwait.bat";
}

bool interpreter_expands_arguments_again()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ChildProcess start_example_script(const std::vector<std::string>& args, bool delayed_expansion)
{
    return start_script("sendwait.bat", args, delayed_expansion);
}

namespace {

std::string path_variable()
{
    static char path[32767];
    DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : "";
}

// Puts the build tree's programs first on this process's PATH, once.
void put_programs_on_path()
{
    static bool path_set = false;
    if (!path_set) {
        std::string bin = build_dir() + "\\bin";
        SetEnvironmentVariableA("PATH", (bin + ";" + path_variable()).c_str());
        path_set = true;
    }
}

// Starts script from a caller batch file of its own whose line holds raw
// behind the script's name.
ChildProcess start_caller(const std::string& script, const std::string& raw,
                          bool delayed_expansion)
{
    put_programs_on_path();
    // The caller hands over to the script, which ends the caller with its
    // status. cmd reads a batch file as it goes, so scripts that run at the
    // same time each need a caller of their own: eight of them take turns.
    static unsigned started = 0;
    std::string caller = test_program_dir() + "\\" + script.substr(0, script.find('.')) +
                         "_caller_" + std::to_string(started++ % 8) + ".bat";
    std::string line = "@\"%~dp0" + script + "\"" + raw + "\r\n";
    FILE* file = std::fopen(caller.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
    return start_program(command_interpreter(),
                         {"/d", delayed_expansion ? "/v:on" : "/v:off", "/c", caller});
}

}  // namespace

ChildProcess start_script(const std::string& script, const std::vector<std::string>& args,
                          bool delayed_expansion)
{
    std::string raw;
    for (const std::string& arg : args)
        raw += ' ' + batch_quoted(arg);
    return start_caller(script, raw, delayed_expansion);
}

ChildProcess start_script_without_programs(const std::string& script,
                                           const std::vector<std::string>& args)
{
    put_programs_on_path();
    std::string path = path_variable();
    char system[MAX_PATH];
    char windows[MAX_PATH];
    UINT system_length = GetSystemDirectoryA(system, sizeof system);
    UINT windows_length = GetWindowsDirectoryA(windows, sizeof windows);
    std::string system_path = std::string(system, system_length < sizeof system ? system_length : 0) +
                              ";" +
                              std::string(windows, windows_length < sizeof windows ? windows_length : 0);
    // The child takes the environment as it is when it starts.
    SetEnvironmentVariableA("PATH", system_path.c_str());
    ChildProcess child = start_script(script, args, false);
    SetEnvironmentVariableA("PATH", path.c_str());
    return child;
}

ChildProcess start_script_line(const std::string& script, const std::string& raw)
{
    return start_caller(script, " " + raw, false);
}

#endif
