#ifndef _WIN32

#include "process.h"

#include "ordinary_user.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

struct UnixChild {
    pid_t pid;
};

std::string temp_file(const char* stem)
{
    std::string path = std::string("/tmp/vesko-test-") + stem + "-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0)
        close(fd);
    return name.data();
}

ProcessResult collect(ChildProcess* child, int status, bool timed_out)
{
    ProcessResult result;
    result.timed_out = timed_out;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    result.seconds = now_seconds() - child->started;
    take_outputs(child, &result);
    delete static_cast<UnixChild*>(child->native);
    child->native = nullptr;
    return result;
}

// Where the child's standard output goes: the file to open, or none.
std::string output_target(ChildProcess* child, const StartOptions& options)
{
    switch (options.out) {
    case ChildOutput::kToFile:
        child->out_path = options.out_path;
        child->owns_out = false;
        return options.out_path;
    case ChildOutput::kClosed:
    case ChildOutput::kBrokenPipe:
        return "";
    case ChildOutput::kUnwritable:
        // Nothing to read back: /dev/full reads as endless zeros.
        return "/dev/full";
    default:
        child->out_path = temp_file("out");
        return child->out_path;
    }
}

}  // namespace

ChildProcess start_program(const std::string& path, const std::vector<std::string>& args,
                           const StartOptions& options)
{
    ChildProcess child;
    std::string out = output_target(&child, options);
    child.err_path = temp_file("err");

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int broken[2] = {-1, -1};
    if (options.out == ChildOutput::kBrokenPipe && pipe2(broken, O_CLOEXEC) == 0)
        close(broken[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (broken[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, broken[1], 1);
    else if (out.empty())
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    if (!options.error_like_output)
        posix_spawn_file_actions_addopen(&actions, 2, child.err_path.c_str(), O_WRONLY | O_TRUNC, 0);
    else if (broken[1] >= 0 || !out.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addclose(&actions, 2);
    child.started = now_seconds();
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        child.native = new UnixChild{pid};
    posix_spawn_file_actions_destroy(&actions);
    if (broken[1] >= 0)
        close(broken[1]);
    return child;
}

ProcessResult finish_program(ChildProcess* child, int timeout_ms)
{
    if (child->native == nullptr) {
        take_outputs(child, nullptr);
        return ProcessResult();
    }
    pid_t pid = static_cast<UnixChild*>(child->native)->pid;
    int status = 0;
    bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return collect(child, status, !ended);
}

void kill_program(ChildProcess* child)
{
    if (child->native == nullptr)
        return;
    pid_t pid = static_cast<UnixChild*>(child->native)->pid;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    collect(child, status, false);
}

bool signal_program(const ChildProcess& child, int signal)
{
    if (child.native == nullptr)
        return false;
    return kill(static_cast<UnixChild*>(child.native)->pid, signal) == 0;
}

// Set by become_an_ordinary_user: the copy of the build tree that this
// process runs its programs from.
static std::string g_test_program_dir;

void use_test_program_dir(const std::string& dir)
{
    g_test_program_dir = dir;
}

namespace {

std::string folder_of_this_program()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return ".";
    self[length] = '\0';
    std::string path(self);
    return path.substr(0, path.find_last_of('/'));
}

// The folder is read once, as the program starts: in a forked child that
// entered a mount namespace of its own (isolation.h), /proc/self/exe names
// the program as the namespace it was started in sees it, from that
// namespace's root, which inside a chroot is the machine's: the path
// would lead outside the chroot.
const std::string& folder_at_start()
{
    static const std::string folder = folder_of_this_program();
    return folder;
}
[[maybe_unused]] const bool g_folder_read = !folder_at_start().empty();

}  // namespace

std::string test_program_dir()
{
    if (!g_test_program_dir.empty())
        return g_test_program_dir;
    return folder_at_start();
}

std::string program_path(const std::string& name)
{
    return build_dir() + "/bin/" + name;
}

std::string test_program_path(const std::string& name)
{
    return test_program_dir() + "/" + name + "";
}

#endif
