// Linux: ask.sh, called from sh with every argument in single quotes.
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
    return "ask.sh";
}

bool interpreter_expands_arguments_again()
{
    return false;
}

ChildProcess start_example_script(const std::vector<std::string>& args, bool delayed_expansion)
{
    return start_script("ask.sh", args, delayed_expansion);
}

ChildProcess start_script(const std::string& script, const std::vector<std::string>& args, bool)
{
    static bool path_set = false;
    if (!path_set) {
        const char* path = std::getenv("PATH");
        std::string bin = build_dir() + "/bin";
        setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        path_set = true;
    }
    std::string line = shell_quoted(test_program_dir() + "/" + script);
    for (const std::string& arg : args)
        line += " " + shell_quoted(arg);
    return start_program("/bin/sh", {"-c", line});
}

#endif
