// Linux: sendwait.sh, called from sh with every argument in single quotes.
#ifndef _WIN32

#include "example_scripts.h"

#include <cstdlib>

namespace {

std::string shell_quoted(const std::string& arg)
{
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

const char* example_script_name()
{
    return "sendwait.sh";
}

bool interpreter_expands_arguments_again()
{
    return false;
}

ChildProcess start_example_script(const std::vector<std::string>& args, bool delayed_expansion)
{
    return start_script("sendwait.sh", args, delayed_expansion);
}

namespace {

// Puts the build tree's programs first on this process's PATH, once.
void put_programs_on_path()
{
    static bool path_set = false;
    if (!path_set) {
        const char* path = std::getenv("PATH");
        std::string bin = build_dir() + "/bin";
        setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        path_set = true;
    }
}

}  // namespace

ChildProcess start_script_line(const std::string& script, const std::string& raw)
{
    put_programs_on_path();
    return start_program("/bin/sh", {"-c", shell_quoted(test_program_dir() + "/" + script) + " " + raw});
}

ChildProcess start_script_without_programs(const std::string& script,
                                           const std::vector<std::string>& args)
{
    std::string line = "PATH=/usr/bin:/bin " + shell_quoted(test_program_dir() + "/" + script);
    for (const std::string& arg : args)
        line += " " + shell_quoted(arg);
    return start_program("/bin/sh", {"-c", line});
}

ChildProcess start_script(const std::string& script, const std::vector<std::string>& args, bool)
{
    std::string raw;
    for (const std::string& arg : args)
        raw += " " + shell_quoted(arg);
    return start_script_line(script, raw);
}

#endif
