// Linux: a multithreaded host whose threads fork, wait for a stuck gate, get
// cancelled or end the process in the middle of the library's calls, and a
// host that loads and unloads the library over and over. No call may leave
// the library unusable, a child with a hold it can't release, or the
// process unable to end.
#include "isolation.h"
#include "mailbox.h"
#include "mailbox_objects.h"
#include "process.h"
#include "seed.h"
#include "vesko_fixture.h"
#include "loader.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string fork_host()
{
    return test_program_path("thread_fork_host");
}

// The number after "label " in a helper's output, or -1.
int reported(const std::string& out, const std::string& label)
{
    size_t at = out.find(label + " ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + label.size() + 1);
}

// A mailbox of the test's own whose gate stays taken for the whole test,
// as a process stopped in the middle of an open keeps it.
struct StuckMailbox {
    Mailbox box;
    int gate = -1;
    explicit StuckMailbox(const std::string& name)
    {
        if (mailbox_open(&box, name.c_str()))
            gate = take_gate(name);
    }
    ~StuckMailbox()
    {
        if (gate >= 0)
            close(gate);
        mailbox_close(&box);
    }
};

// A thread reopens slot 1 without end while the main thread forks hundreds
// of times: every child finds each slot open with its text or closed, and
// after Close and Close2 holds nothing of any mailbox.
TEST(HostThreads, ForkWhileAnotherThreadReopensHandsEachSlotOverWhole)
{
    std::string name = unique_name("fork-1");
    std::string name2 = unique_name("fork-2");
    ProcessResult ran = run_program(
        fork_host(), {"fork-reopening", name, name2, "400", std::to_string(run_seed())}, 110000);
    EXPECT_FALSE(ran.timed_out);
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "forks 400, held 0, wrong 0, crashed 0\n");
    EXPECT_FALSE(mailbox_object_exists(name));
    EXPECT_FALSE(mailbox_object_exists(name2));
}

// While slot 1's open waits for a gate that another process keeps, slot 2
// opens, writes, reads and closes a healthy mailbox, and the host forks,
// without waiting; so too after a thread was cancelled inside that open.
// The bounded wait is 2 s; the calls take well under a millisecond.
TEST(HostThreads, AStuckGateDelaysOnlyTheOpenThatWaitsForIt)
{
    for (const char* command : {"slots-apart", "cancel"}) {
        std::string stuck_name = unique_name(std::string("bloque-") + command);
        StuckMailbox stuck(stuck_name);
        ASSERT_GE(stuck.gate, 0);
        std::string free_name = unique_name(std::string("libre-") + command);
        ProcessResult ran = run_program(fork_host(), {command, stuck_name, free_name}, 30000);
        EXPECT_FALSE(ran.timed_out) << command << ": the host hung";
        EXPECT_EQ(ran.exit_code, 0) << command << "\n" << ran.out << ran.err;
        int open2 = reported(ran.out, "open2");
        int forked = reported(ran.out, "fork");
        EXPECT_TRUE(open2 >= 0 && open2 < 1000) << command << "\n" << ran.out;
        EXPECT_TRUE(forked >= 0 && forked < 1000) << command << "\n" << ran.out;
        EXPECT_FALSE(mailbox_object_exists(free_name)) << command;
        std::printf("%s: open2 %d ms, fork %d ms\n", command, open2, forked);
    }
}

// The host unloads the library, over and over, with slot 2 open, while
// another thread forks without a pause: the C library lets go of its own
// lock while it runs a fork handler, so a fork may be about to enter the
// library's handler while dlclose unmaps it. No fork runs code of the
// library once it is gone (the host neither crashes nor hangs). A child
// alive at an unload holds the mailbox and ends without closing it, so
// only the last unload, after the forks, is the last holder: it removes
// the mailbox.
TEST(HostThreads, UnloadWhileAnotherThreadForksRunsNoUnmappedCode)
{
    std::string name = unique_name("unload-fork");
    ProcessResult ran = run_program(fork_host(), {"unload-forking", name, "1000"}, 110000);
    EXPECT_FALSE(ran.timed_out) << "the host hung\n" << ran.out;
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out.rfind("rounds 1000, forks ", 0), 0u) << ran.out;
    EXPECT_GT(reported(ran.out, "forks"), 0) << ran.out;
    EXPECT_FALSE(mailbox_object_exists(name));
    std::printf("%s", ran.out.c_str());
}

// Threads with asynchronous cancellation, cancelled at random moments of
// their Open and Close: no cancellation leaves a lock of the library or of
// the mailbox taken, so every later Open, Close, fork and the end of the
// process go through, and nothing of the mailbox stays.
TEST(HostThreads, AsynchronousCancellationLeavesNoLockTaken)
{
    std::string name = unique_name("async");
    ProcessResult ran = run_program(
        fork_host(), {"cancel-async", name, "2000", std::to_string(run_seed())}, 110000);
    EXPECT_FALSE(ran.timed_out) << "a cancelled thread left a lock taken\n" << ran.out;
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "rounds 2000\n");
    EXPECT_FALSE(mailbox_object_exists(name));
}

// A SIGTERM handler that calls exit, while Open2 waits for a stuck gate:
// the library's unload closes slot 1 in the middle of that open, and the
// process ends.
TEST(HostThreads, ExitFromASignalHandlerInTheMiddleOfAnOpenEndsTheProcess)
{
    std::string name = unique_name("signal");
    StuckMailbox stuck(name);
    ASSERT_GE(stuck.gate, 0);
    std::string free_name = unique_name("signal-libre");
    ChildProcess host = start_program(fork_host(), {"exit-in-handler", name, free_name});
    ASSERT_TRUE(wait_for_output(host, "opening\n"));
    pause_ms(300);
    ASSERT_TRUE(signal_program(host, SIGTERM));
    ProcessResult ended = finish_program(&host, 20000);
    EXPECT_FALSE(ended.timed_out) << "the unload deadlocked";
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
    EXPECT_FALSE(mailbox_object_exists(free_name));
}

// SIGTERM's handler calls exit, and the signal lands in the middle of one
// Open or Close, at each point between two of the C library calls it makes
// in turn (the host's shim raises it there): on both sides of taking and
// letting go of the library's own lock, and while the call holds the gate
// of a mailbox that the other slot holds too. Every time the unload waits
// for no lock of its own thread, and removes every mailbox that the process
// was the last holder of, also one that the interrupted call was creating.
TEST(HostThreads, ExitFromASignalHandlerAtAnyPointOfACallLeavesNoMailbox)
{
    const char* kCases[] = {"open-new", "open2-same", "reopen", "close2-same", "close-last"};
    for (const char* call : kCases) {
        int points = 0;
        for (int point = 1;; point++) {
            ASSERT_LT(point, 1000) << call << ": the call never ended";
            std::string name = unique_name(std::string("point-") + call);
            std::string name2 = name + "-2";
            double begun = now_seconds();
            ProcessResult ran = run_program(test_program_path("thread_host_signals"),
                                            {call, name, name2, std::to_string(point)}, 30000);
            int ms = static_cast<int>((now_seconds() - begun) * 1000);
            ASSERT_FALSE(ran.timed_out) << call << ", point " << point << ": the unload deadlocked";
            ASSERT_EQ(ran.exit_code, 0) << call << ", point " << point << "\n" << ran.err;
            EXPECT_FALSE(mailbox_object_exists(name)) << call << ", point " << point << ", " << ms
                                                      << " ms";
            EXPECT_FALSE(mailbox_object_exists(name2)) << call << ", point " << point << ", " << ms
                                                       << " ms";
            if (ran.out == "done\n")
                break;
            points++;
        }
        EXPECT_GT(points, 4) << call;
        std::printf("%s: ended at %d points\n", call, points);
    }
}

// The shared memory that this process has in its pages, in KiB: what views
// of objects, removed or not, keep resident.
long resident_shared_kib()
{
    std::string status = read_whole_file("/proc/self/status");
    size_t at = status.find("RssShmem:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 9);
}

// What the objects in /dev/shm take there, in KiB, removed ones that some
// descriptor or mapping keeps included.
long shm_used_kib()
{
    struct statvfs shm;
    if (statvfs(kShmDirectory, &shm) != 0)
        return -1;
    return static_cast<long>((shm.f_blocks - shm.f_bfree) * shm.f_frsize / 1024);
}

// Each cycle loads the library, opens both slots and fills them, and
// unloads it with both still open: no object, descriptor or mapping of a
// mailbox stays, and neither /dev/shm nor the process keeps the regions'
// pages.
TEST(HostThreads, LoadingAndUnloadingOverAndOverKeepsNoMailbox)
{
    const int kCycles = 300;
    const std::string full(kMailboxSize, 'r');
    std::string first = unique_name("cycle-1");
    std::string second = unique_name("cycle-2");
    long shared_before = 0;
    long used_before = 0;
    for (int cycle = 0; cycle < kCycles; cycle++) {
        LoadedVesko vesko;
        std::string error;
        ASSERT_TRUE(load_vesko(&vesko, &error)) << error;
        vesko.slots[0].open(first.c_str());
        vesko.slots[1].open(second.c_str());
        vesko.slots[0].set(full.c_str());
        vesko.slots[1].set(full.c_str());
        unload_vesko(&vesko);
        ASSERT_FALSE(vesko_is_mapped()) << "cycle " << cycle;
        if (cycle == 20) {
            shared_before = resident_shared_kib();
            used_before = shm_used_kib();
        }
    }
    long grown = resident_shared_kib() - shared_before;
    EXPECT_FALSE(holds_any_mailbox_object());
    EXPECT_FALSE(mailbox_object_exists(first));
    EXPECT_FALSE(mailbox_object_exists(second));
    // Kept regions would be 64 KiB a cycle.
    EXPECT_LT(grown, (kCycles - 20) * 64 / 4) << "KiB";
    // A /dev/shm shared with the other tests of the run changes under them.
    if (has_private_shm())
        EXPECT_EQ(shm_used_kib(), used_before) << "KiB";
    else
        std::printf("[     NOTE ] /dev/shm is the machine's, shared with other tests: "
                    "what it holds is not compared\n");
    std::printf("resident shared memory grew by %ld KiB over %d cycles\n", grown, kCycles - 20);
}

}  // namespace
