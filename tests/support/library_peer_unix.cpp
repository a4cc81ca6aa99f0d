// Linux side of the library peer: the commands that fork after Open, and
// the memory checks' host, which reads /proc/self to see what the library
// holds.
#ifndef _WIN32

#include "library_peer.h"

#include "mailbox_objects.h"
#include "process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

int child_ends(char**)
{
    return fork_and_let_the_child_end(false);
}

int no_fds(char**)
{
    return fork_and_let_the_child_end(true);
}

int daemon(char** args)
{
    vesko.slots[0].set(args[1]);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0)
        hold_until_fin();
    return 0;
}

// The memory checks' host.

int failures = 0;

void expect(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "library_peer: echec : %s\n", what);
        failures++;
    }
}

void exchange(const VeskoSlot& slot1, const VeskoSlot& slot2)
{
    slot1.open("vesko");
    slot2.open("vesko");
    expect(mailbox_mappings() == 2 && mailbox_descriptors() == 2, "two slots, two holds");

    slot1.set("RETURN:1000000005OKabc");
    char snapshot[19];
    slot2.get(snapshot, sizeof snapshot);
    expect(std::memcmp(snapshot, "RETURN:1000000005OK", 19) == 0, "slot 2 sees slot 1's text");

    // A text longer than the region, and a read longer than the region.
    std::string large(40000, 'x');
    slot2.set(large.c_str());
    std::vector<char> copy(40000, '#');
    slot1.get(copy.data(), static_cast<int>(copy.size()));
    expect(std::string(copy.data(), 32767) == large.substr(0, 32767), "region full");
    expect(copy[32767] == '\0' && copy[39999] == '\0', "zeros past the region");
    slot1.get(copy.data(), -1);
    slot1.get(nullptr, 10);
    slot1.set(nullptr);

    // Reopening an open slot lets go of the old hold.
    slot1.open("vesko");
    expect(mailbox_mappings() == 2 && mailbox_descriptors() == 2, "reopen keeps two holds");
    slot1.set("");
}

// Loads the library from args[0] and checks that what it holds of the
// mailbox "vesko" goes with Close, and with unloading.
int leaves_nothing(char** args)
{
    const char* path = args[0];
    LoadedVesko library;
    std::string error;
    if (!load_vesko(&library, path, &error)) {
        std::fprintf(stderr, "library_peer: impossible de charger %s : %s\n", path, error.c_str());
        return 1;
    }
    const VeskoSlot& slot1 = library.slots[0];
    const VeskoSlot& slot2 = library.slots[1];
    exchange(slot1, slot2);
    slot1.close();
    slot2.close();
    slot1.close();
    expect(mailbox_mappings() == 0 && mailbox_descriptors() == 0, "nothing held after Close");

    // Unloading with both slots open releases them.
    slot1.open("vesko");
    slot2.open("vesko");
    unload_vesko(&library);
    expect(mailbox_mappings() == 0 && mailbox_descriptors() == 0, "nothing held after unload");

    // Unloading without any Open releases nothing.
    LoadedVesko again;
    expect(load_vesko(&again, path, &error), "loaded again");
    unload_vesko(&again);
    return failures == 0 ? 0 : 1;
}

const PeerCommand kCommands[] = {
    {.name = "child-ends", .arguments = 1, .setup = PeerSetup::kOpenAndLeave, .run = child_ends},
    {.name = "no-fds", .arguments = 1, .setup = PeerSetup::kOpenAndLeave, .run = no_fds},
    {.name = "daemon", .arguments = 2, .setup = PeerSetup::kOpenAndLeave, .run = daemon},
    {.name = "leaves-nothing", .arguments = 1, .setup = PeerSetup::kNothing, .run = leaves_nothing},
};

}  // namespace

const PeerCommand* platform_commands(int* count)
{
    *count = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);
    return kCommands;
}

#endif
