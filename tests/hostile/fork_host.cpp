// A host of the vesko library that forks after Open, for the hostile tests.
// It loads the library at run time, as a host does, and ends normally, so
// that the library's unload code runs in every process.
//
//   fork_host child-ends NAME    Open(NAME), write "avant fork", fork; the
//                                child reads the text and ends; the parent
//                                then prints "child STATUS", "parent TEXT"
//                                and "ready", and holds until the mailbox
//                                says "fin" (at most 30 s)
//   fork_host no-fds NAME        the same, forking with no descriptor left
//                                to open, so that the child can't get a hold
//                                of its own
//   fork_host daemon NAME TEXT   Open(NAME), write TEXT, fork; the parent
//                                ends at once; the child holds until the
//                                mailbox says "fin" (at most 30 s)
//
// Exit status 0 when done, 1 when the library can't be loaded, 2 for a bad
// command line.
#include "process.h"
#include "vesko_loader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

LoadedVesko vesko;

std::string text_of_slot()
{
    char text[64] = {};
    vesko.slots[0].get(text, sizeof text - 1);
    return text;
}

void hold_until_fin()
{
    wait_until([] { return text_of_slot() == "fin"; }, 30000);
}

// Uses up every descriptor the process may still open; returns them.
std::vector<int> use_up_descriptors()
{
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> taken;
    for (int fd; (fd = dup(0)) >= 0;)
        taken.push_back(fd);
    return taken;
}

int fork_and_let_the_child_end(bool starved)
{
    vesko.slots[0].set("avant fork");
    std::vector<int> taken;
    if (starved)
        taken = use_up_descriptors();
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        bool seen = text_of_slot() == "avant fork";
        // exit, not _exit: the library's unload code runs in the child too.
        std::exit(seen ? 0 : 3);
    }
    for (int fd : taken)
        close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("child %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::printf("parent %s\nready\n", text_of_slot().c_str());
    std::fflush(stdout);
    hold_until_fin();
    return 0;
}

int daemon(const char* text)
{
    vesko.slots[0].set(text);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0)
        hold_until_fin();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 2 ? argv[1] : "";
    bool forked = (command == "child-ends" || command == "no-fds") && argc == 3;
    if (!forked && !(command == "daemon" && argc == 4)) {
        std::fprintf(stderr, "fork_host: bad command line\n");
        return 2;
    }
    std::string error;
    if (!load_vesko(&vesko, &error)) {
        std::fprintf(stderr, "fork_host: %s\n", error.c_str());
        return 1;
    }
    vesko.slots[0].open(argv[2]);
    int status = forked ? fork_and_let_the_child_end(command == "no-fds") : daemon(argv[3]);
    std::fflush(stdout);
    return status;
}
