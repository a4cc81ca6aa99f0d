#ifndef _WIN32

#include "isolation.h"

#include "process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The status of a child that could not enter its namespace; its reason is
// on the pipe.
constexpr int kNoNamespace = 77;

std::string failed(const char* call)
{
    return std::string(call) + ": " + std::strerror(errno);
}

bool write_file(const char* path, const std::string& text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Makes the mounts private, so that the tmpfs mounted on /dev/shm stays in
// this namespace: all of them from /, or, where / is no mount point (in a
// chroot, as pbuilder and sbuild build), those from the mount that holds
// /dev/shm, the deepest mount point among /dev/shm and its parent folders.
// None of them a mount point: the chroot's folder lies inside a mount that
// can't be named from here, and nothing is mounted.
bool make_shm_mount_private(std::string* why)
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return true;
    if (errno != EINVAL) {
        *why = failed("making the mounts private");
        return false;
    }
    char resolved[PATH_MAX];
    if (realpath("/dev/shm", resolved) == nullptr) {
        *why = failed("realpath(/dev/shm)");
        return false;
    }
    // mount() says EINVAL of a folder that is not a mount point.
    std::string holder = resolved;
    while (holder.size() > 1) {
        if (mount(nullptr, holder.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            return true;
        if (errno != EINVAL) {
            *why = failed(("making the mounts from " + holder + " private").c_str());
            return false;
        }
        holder.erase(holder.rfind('/'));
    }
    *why = std::string("making the mounts private: neither / nor ") + resolved +
           " nor a folder between them is a mount point";
    return false;
}

}  // namespace

bool enter_user_namespace(std::string* why)
{
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        *why = failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        return false;
    }
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        *why = failed("mapping the user into its namespace");
        return false;
    }
    return true;
}

bool has_private_shm()
{
    const char* private_shm = std::getenv(kPrivateShmVariable);
    return private_shm != nullptr && std::strcmp(private_shm, "1") == 0;
}

bool enter_private_shm(size_t size_bytes, std::string* why)
{
    std::string reasons;
    bool entered = false;
    if (geteuid() == 0) {
        entered = unshare(CLONE_NEWNS) == 0;
        if (!entered)
            reasons = failed("unshare(CLONE_NEWNS)") + "; ";
    }
    std::string user_reason;
    if (!entered && !(entered = enter_user_namespace(&user_reason))) {
        *why = "no private mount namespace: " + reasons + user_reason;
        return false;
    }
    // Mounts made here must not reach the machine's namespace.
    if (!make_shm_mount_private(why))
        return false;
    std::string options = "mode=1777";
    if (size_bytes > 0)
        options += ",size=" + std::to_string(size_bytes);
    if (mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        *why = failed("mounting a tmpfs on /dev/shm");
        return false;
    }
    return true;
}

namespace {

IsolatedRun run_in_child(bool isolated, size_t size_bytes, int timeout_ms,
                         const std::function<int()>& body)
{
    IsolatedRun run;
    int reason[2];
    if (pipe2(reason, O_CLOEXEC) != 0) {
        run.why = failed("pipe2");
        return run;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        run.why = failed("fork");
        close(reason[0]);
        close(reason[1]);
        return run;
    }
    if (pid == 0) {
        close(reason[0]);
        std::string why;
        int status = kNoNamespace;
        if (!isolated || enter_private_shm(size_bytes, &why)) {
            close(reason[1]);
            status = body();
        } else if (write(reason[1], why.data(), why.size()) < 0) {
            status = kNoNamespace;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    close(reason[1]);
    int status = 0;
    run.timed_out = !wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms);
    if (run.timed_out) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    char text[512];
    ssize_t got = read(reason[0], text, sizeof text);
    close(reason[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace && got > 0) {
        run.why.assign(text, static_cast<size_t>(got));
        return run;
    }
    run.ran = true;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace

IsolatedRun run_isolated(size_t size_bytes, int timeout_ms, const std::function<int()>& body)
{
    return run_in_child(true, size_bytes, timeout_ms, body);
}

IsolatedRun run_forked(int timeout_ms, const std::function<int()>& body)
{
    return run_in_child(false, 0, timeout_ms, body);
}

#endif
