// A host of the vesko library whose threads fork, wait, get cancelled or end
// the process in the middle of the library's calls, for the hostile thread
// tests. It loads the library at run time, as a host does.
//
//   thread_fork_host fork-reopening NAME NAME2 FORKS SEED
//       Open2(NAME2); a thread reopens slot 1 on NAME without end while main
//       forks FORKS times, a random pause apart. Each child reads both
//       slots, calls Close and Close2, and ends with status 0 when it has no
//       descriptor and no mapping of a mailbox left, 4 when it has, 5 when a
//       slot read neither its text nor zeros. Prints "forks F, held H, wrong
//       W, crashed C": the children that ended with 4, with 5, by a signal.
//   thread_fork_host slots-apart STUCK FREE
//       a thread calls Open(STUCK), whose gate the test holds; meanwhile main
//       times Open2(FREE) with a write, a read and Close2, then a fork whose
//       child ends at once: prints "open2 MS" and "fork MS"
//   thread_fork_host cancel STUCK FREE
//       a thread calls Open(STUCK), whose gate the test holds, and is
//       cancelled there; then as slots-apart, and main returns
//   thread_fork_host cancel-async NAME ROUNDS SEED
//       ROUNDS times: a thread with asynchronous cancellation reopens slot 1
//       on NAME without end, closing it now and then, and is cancelled after a random
//       pause; then main opens, writes, reads and closes slot 2 on NAME and
//       forks a child that ends at once. Prints "rounds R"; a cancellation
//       that left a lock taken hangs the host.
//   thread_fork_host exit-in-handler STUCK FREE
//       SIGTERM's handler calls exit(0); Open(FREE), then prints "opening",
//       calls Open2(STUCK), whose gate the test holds, and waits for the
//       signal
//   thread_fork_host unload-forking NAME ROUNDS
//       a thread forks without end, each child ending at once, while main
//       ROUNDS times loads the library, calls Open(NAME), Close and
//       Open2(NAME) and unloads it with slot 2 open; the forks end before
//       the last round. Prints "rounds R, forks F"; a fork that runs the
//       library's fork handlers once it is unmapped crashes or hangs the
//       host.
//
// Exit status 0 when done, 1 when the library can't be loaded or a thread
// can't be started, 2 for a bad command line, 3 when a child failed.
#include "mailbox_objects.h"
#include "process.h"
#include "loader.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

LoadedVesko vesko;
std::string slot1_name;
std::atomic<bool> started{false};
std::atomic<bool> stop{false};

std::string text_of_slot(int slot)
{
    char text[64] = {};
    vesko.slots[slot].get(text, sizeof text - 1);
    return text;
}

void* reopen_without_end(void*)
{
    started = true;
    while (!stop)
        vesko.slots[0].open(slot1_name.c_str());
    return nullptr;
}

int child_after_fork()
{
    std::string first = text_of_slot(0);
    std::string second = text_of_slot(1);
    vesko.slots[0].close();
    vesko.slots[1].close();
    if ((first != "un" && !first.empty()) || second != "deux")
        return 5;
    return holds_any_mailbox_object() ? 4 : 0;
}

int fork_reopening(const char* name, const char* name2, int forks, unsigned seed)
{
    slot1_name = name;
    vesko.slots[0].open(name);
    vesko.slots[0].set("un");
    vesko.slots[1].open(name2);
    vesko.slots[1].set("deux");
    pthread_t reopener;
    if (pthread_create(&reopener, nullptr, reopen_without_end, nullptr) != 0)
        return 1;
    wait_until([] { return started.load(); }, 10000);
    std::srand(seed);
    int held = 0, wrong = 0, crashed = 0;
    for (int i = 0; i < forks; i++) {
        usleep(static_cast<useconds_t>(std::rand() % 2000));
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid < 0)
            return 1;
        if (pid == 0)
            _exit(child_after_fork());
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status))
            crashed++;
        else if (WEXITSTATUS(status) == 4)
            held++;
        else if (WEXITSTATUS(status) != 0)
            wrong++;
    }
    stop = true;
    pthread_join(reopener, nullptr);
    vesko.slots[0].close();
    vesko.slots[1].close();
    std::printf("forks %d, held %d, wrong %d, crashed %d\n", forks, held, wrong, crashed);
    return held + wrong + crashed == 0 ? 0 : 3;
}

void* open_stuck(void* name)
{
    started = true;
    vesko.slots[0].open(static_cast<const char*>(name));
    for (;;)
        pause();  // a cancellation point
    return nullptr;
}

// Open2, a write, a read and Close2 on a healthy name, then a fork, each
// timed, while slot 1's open may still be waiting for its gate.
int time_the_other_calls(const char* free_name)
{
    double begun = now_seconds();
    vesko.slots[1].open(free_name);
    vesko.slots[1].set("libre");
    bool read_back = text_of_slot(1) == "libre";
    vesko.slots[1].close();
    double opened = now_seconds();
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    double forked = now_seconds();
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    std::printf("open2 %d\nfork %d\n", static_cast<int>((opened - begun) * 1000),
                static_cast<int>((forked - opened) * 1000));
    return read_back && pid > 0 ? 0 : 3;
}

int slots_apart(const char* stuck, const char* free_name, bool cancelled)
{
    pthread_t opener;
    if (pthread_create(&opener, nullptr, open_stuck, const_cast<char*>(stuck)) != 0)
        return 1;
    wait_until([] { return started.load(); }, 10000);
    pause_ms(100);
    if (cancelled) {
        pthread_cancel(opener);
        pthread_join(opener, nullptr);
    }
    int status = time_the_other_calls(free_name);
    if (!cancelled) {
        pthread_cancel(opener);
        pthread_join(opener, nullptr);
    }
    return status;
}

void* open_and_close_without_end(void*)
{
    int ignored;
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &ignored);
    started = true;
    for (int round = 0;; round++) {
        vesko.slots[0].open(slot1_name.c_str());
        if (round % 4 == 3)
            vesko.slots[0].close();
    }
    return nullptr;
}

int cancel_async(const char* name, int rounds, unsigned seed)
{
    slot1_name = name;
    std::srand(seed);
    for (int round = 0; round < rounds; round++) {
        started = false;
        pthread_t opener;
        if (pthread_create(&opener, nullptr, open_and_close_without_end, nullptr) != 0)
            return 1;
        wait_until([] { return started.load(); }, 10000);
        usleep(static_cast<useconds_t>(std::rand() % 500));
        pthread_cancel(opener);
        pthread_join(opener, nullptr);
        vesko.slots[1].open(name);
        vesko.slots[1].set("deux");
        bool read_back = text_of_slot(1) == "deux";
        vesko.slots[1].close();
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        if (pid < 0 || !read_back)
            return 3;
        waitpid(pid, nullptr, 0);
    }
    std::printf("rounds %d\n", rounds);
    return 0;
}

void exit_at_once(int)
{
    std::exit(0);
}

int exit_in_handler(const char* stuck, const char* free_name)
{
    signal(SIGTERM, exit_at_once);
    vesko.slots[0].open(free_name);
    std::printf("opening\n");
    std::fflush(stdout);
    vesko.slots[1].open(stuck);
    for (;;)
        pause();
}

std::atomic<long> forks{0};

void* fork_without_end(void*)
{
    started = true;
    while (!stop) {
        pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            forks++;
        }
    }
    return nullptr;
}

int unload_forking(const char* name, int rounds)
{
    std::fflush(stdout);
    pthread_t forker;
    if (pthread_create(&forker, nullptr, fork_without_end, nullptr) != 0)
        return 1;
    wait_until([] { return started.load(); }, 10000);
    int status = 0;
    for (int round = 0; round < rounds && status == 0; round++) {
        // A child forked during an unload may still hold the mailbox when
        // that unload closes it, and it ends without closing: the object
        // stays until the next open. The last round comes after the forks,
        // so that its unload is the last holder's and removes the object.
        if (round == rounds - 1 && !stop) {
            stop = true;
            pthread_join(forker, nullptr);
        }
        LoadedVesko loaded;
        std::string error;
        if (!load_vesko(&loaded, &error)) {
            std::fprintf(stderr, "thread_fork_host: %s\n", error.c_str());
            status = 1;
            break;
        }
        loaded.slots[0].open(name);
        loaded.slots[0].close();
        loaded.slots[1].open(name);
        unload_vesko(&loaded);
    }
    if (!stop) {
        stop = true;
        pthread_join(forker, nullptr);
    }
    std::printf("rounds %d, forks %ld\n", rounds, forks.load());
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    bool known = (command == "fork-reopening" && argc == 6) ||
                 (command == "cancel-async" && argc == 5) ||
                 (command == "unload-forking" && argc == 4) ||
                 ((command == "slots-apart" || command == "cancel" ||
                   command == "exit-in-handler") && argc == 4);
    if (!known) {
        std::fprintf(stderr, "thread_fork_host: bad command line\n");
        return 2;
    }
    if (command == "unload-forking") {
        int status = unload_forking(argv[2], std::atoi(argv[3]));
        std::fflush(stdout);
        return status;
    }
    std::string error;
    if (!load_vesko(&vesko, &error)) {
        std::fprintf(stderr, "thread_fork_host: %s\n", error.c_str());
        return 1;
    }
    int status;
    if (command == "fork-reopening")
        status = fork_reopening(argv[2], argv[3], std::atoi(argv[4]),
                                static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
    else if (command == "cancel-async")
        status = cancel_async(argv[2], std::atoi(argv[3]),
                              static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    else if (command == "exit-in-handler")
        status = exit_in_handler(argv[2], argv[3]);
    else
        status = slots_apart(argv[2], argv[3], command == "cancel");
    std::fflush(stdout);
    return status;
}
