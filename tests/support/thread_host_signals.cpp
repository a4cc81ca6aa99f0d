// A host of the vesko library whose SIGTERM handler calls exit, and whose
// signal lands at a chosen point between two of the C library calls that
// one Open or Close makes (thread_host_shim.cpp), for the hostile thread
// tests. It loads the library at run time, as a host does.
//
//   thread_host_signals CASE NAME NAME2 POINT
//       sets the slots up for CASE, arms the shim with POINT, makes CASE's
//       call, and, when the signal did not come, prints "done", closes both
//       slots and returns. CASE is one of
//         open-new     Open(NAME), which creates the mailbox
//         open2-same   Open(NAME), then Open2(NAME)
//         reopen       Open(NAME), Open2(NAME2), then Open(NAME2)
//         close2-same  Open(NAME), Open2(NAME), then Close2
//         close-last   Open(NAME), then Close
//
// Exit status 0 when done or ended by the signal, 1 when the library can't
// be loaded, 2 for a bad command line.
#include "loader.h"
#include "thread_host_shim.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

LoadedVesko vesko;

void exit_at_once(int)
{
    std::exit(0);
}

struct Case {
    const char* name;
    void (*setup)(const char* name, const char* name2);
    void (*call)(const char* name, const char* name2);
};

const VeskoSlot& slot1()
{
    return vesko.slots[0];
}

const VeskoSlot& slot2()
{
    return vesko.slots[1];
}

const Case kCases[] = {
    {"open-new", [](const char*, const char*) {},
     [](const char* name, const char*) { slot1().open(name); }},
    {"open2-same", [](const char* name, const char*) { slot1().open(name); },
     [](const char* name, const char*) { slot2().open(name); }},
    {"reopen",
     [](const char* name, const char* name2) {
         slot1().open(name);
         slot2().open(name2);
     },
     [](const char*, const char* name2) { slot1().open(name2); }},
    {"close2-same",
     [](const char* name, const char*) {
         slot1().open(name);
         slot2().open(name);
     },
     [](const char*, const char*) { slot2().close(); }},
    {"close-last", [](const char* name, const char*) { slot1().open(name); },
     [](const char*, const char*) { slot1().close(); }},
};

}  // namespace

int main(int argc, char** argv)
{
    const Case* chosen = nullptr;
    for (const Case& known : kCases)
        if (argc == 5 && std::strcmp(argv[1], known.name) == 0)
            chosen = &known;
    if (chosen == nullptr) {
        std::fprintf(stderr, "thread_host_signals: bad command line\n");
        return 2;
    }
    std::string error;
    if (!load_vesko(&vesko, &error)) {
        std::fprintf(stderr, "thread_host_signals: %s\n", error.c_str());
        return 1;
    }
    signal(SIGTERM, exit_at_once);
    chosen->setup(argv[2], argv[3]);
    shim_arm(std::atoi(argv[4]));
    chosen->call(argv[2], argv[3]);
    shim_arm(0);
    std::printf("done\n");
    std::fflush(stdout);
    slot1().close();
    slot2().close();
    return 0;
}
