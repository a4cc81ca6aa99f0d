#ifdef _WIN32

#include "process.h"

#include <windows.h>

#include <csignal>

namespace {

std::string temp_file(const char* stem)
{
    char folder[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, stem, 0, path);
    return path;
}

HANDLE inheritable_file(const std::string& path, bool write)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Quotes one argument so that the C runtime's start-up code of the child
// splits it back exactly: backslashes count only before a double quote.
void append_quoted(std::string* line, const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        *line += arg;
        return;
    }
    *line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"')
            line->append(backslashes * 2 + 1, '\\');
        else
            line->append(backslashes, '\\');
        backslashes = 0;
        *line += c;
    }
    line->append(backslashes * 2, '\\');
    *line += '"';
}

ProcessResult collect(ChildProcess* child, bool timed_out)
{
    HANDLE process = static_cast<HANDLE>(child->native);
    ProcessResult result;
    result.timed_out = timed_out;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    result.exit_code = static_cast<int>(code);
    CloseHandle(process);
    child->native = nullptr;
    result.seconds = now_seconds() - child->started;
    take_outputs(child, &result);
    return result;
}

// The handle the child gets as its standard output, or null for none.
HANDLE output_handle(ChildProcess* child, const StartOptions& options)
{
    switch (options.out) {
    case ChildOutput::kToFile:
        child->out_path = options.out_path;
        child->owns_out = false;
        return inheritable_file(child->out_path, true);
    case ChildOutput::kClosed:
        return nullptr;
    case ChildOutput::kBrokenPipe: {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        if (!CreatePipe(&reader, &writer, &inherit, 0))
            return nullptr;
        CloseHandle(reader);
        return writer;
    }
    case ChildOutput::kUnwritable:
        // A file of its own, open for reading only: every write fails.
        child->out_path = temp_file("ro");
        return inheritable_file(child->out_path, false);
    default:
        child->out_path = temp_file("out");
        return inheritable_file(child->out_path, true);
    }
}

// Console events reach every process of the console, this one too: it keeps
// going.
BOOL WINAPI ignore_console_event(DWORD)
{
    return TRUE;
}

// A console of this process's own, once, for the children it will signal.
// The test program's output stays where it went: the C runtime's streams
// keep the handles they were given at start-up.
void use_own_console()
{
    static bool made = false;
    if (made)
        return;
    FreeConsole();
    AllocConsole();
    made = true;
}

}  // namespace

ChildProcess start_program(const std::string& path, const std::vector<std::string>& args,
                           const StartOptions& options)
{
    ChildProcess child;
    if (options.signalled)
        use_own_console();
    HANDLE out = output_handle(&child, options);
    child.err_path = temp_file("err");

    std::string line;
    append_quoted(&line, path);
    for (const std::string& arg : args) {
        line += ' ';
        append_quoted(&line, arg);
    }

    HANDLE in = inheritable_file("NUL", false);
    HANDLE err = options.error_like_output ? out : inheritable_file(child.err_path, true);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info = {};
    std::vector<char> command(line.begin(), line.end());
    command.push_back('\0');
    child.started = now_seconds();
    // Under Wine, CreateProcessA now and then fails at once on a loaded
    // machine, where the same start succeeds a moment later: a few tries
    // keep that from failing a test that is about something else.
    for (int tries = 0; tries < 5; tries++) {
        if (CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            child.native = info.hProcess;
            break;
        }
        Sleep(100);
    }
    CloseHandle(in);
    if (out != nullptr)
        CloseHandle(out);
    if (err != nullptr && err != out)
        CloseHandle(err);
    return child;
}

ProcessResult finish_program(ChildProcess* child, int timeout_ms)
{
    if (child->native == nullptr) {
        take_outputs(child, nullptr);
        return ProcessResult();
    }
    HANDLE process = static_cast<HANDLE>(child->native);
    bool ended = WaitForSingleObject(process, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process, 137);
        WaitForSingleObject(process, INFINITE);
    }
    return collect(child, !ended);
}

void kill_program(ChildProcess* child)
{
    if (child->native == nullptr)
        return;
    HANDLE process = static_cast<HANDLE>(child->native);
    TerminateProcess(process, 137);
    WaitForSingleObject(process, INFINITE);
    collect(child, false);
}

bool signal_program(const ChildProcess& child, int signal)
{
    DWORD event;
    if (signal == SIGINT)
        event = CTRL_C_EVENT;
    else if (signal == SIGTERM || signal == SIGBREAK)
        event = CTRL_BREAK_EVENT;
    else
        return false;
    if (child.native == nullptr)
        return false;
    SetConsoleCtrlHandler(ignore_console_event, TRUE);
    return GenerateConsoleCtrlEvent(event, 0) != 0;
}

std::string test_program_dir()
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/"));
}

std::string program_path(const std::string& name)
{
    return build_dir() + "\\bin\\" + name + ".exe";
}

std::string test_program_path(const std::string& name)
{
    return test_program_dir() + "\\" + name + ".exe";
}

#endif
