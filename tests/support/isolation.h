// Test support (Linux): a private /dev/shm, so that a test can fill or
// shrink the file system that holds the mailboxes, or run without meeting
// any other program of the same user, and leave nothing on the machine.
#ifndef VESKO_TEST_ISOLATION_H
#define VESKO_TEST_ISOLATION_H

#include <cstddef>
#include <functional>
#include <string>

// Gives the calling process, and every process it starts from then on, a
// /dev/shm of its own: a new mount namespace with a fresh tmpfs of
// size_bytes there (0: the kernel's default size). As root through
// unshare(CLONE_NEWNS), otherwise through an unprivileged user namespace
// that maps the user to itself. The process must have a single thread.
// False, with the reason in why, when the machine allows neither.
bool enter_private_shm(size_t size_bytes, std::string* why);

// Enters a new user namespace in which the user is itself, with a new mount
// namespace that the process may then change (it has every capability
// there until its next exec). The process must have a single thread. False,
// with the reason in why, when the machine allows none.
bool enter_user_namespace(std::string* why);

// What vesko_isolated tells the test it starts: "1" when the test has a
// /dev/shm of its own, "0" when it shares the machine's with the other tests
// of the run and any other program of the user.
constexpr char kPrivateShmVariable[] = "VESKO_TEST_PRIVATE_SHM";

// True when this test program has a /dev/shm of its own (vesko_isolated), so
// that what the file system holds is this test's alone.
bool has_private_shm();

struct IsolatedRun {
    bool ran = false;        // false: no private /dev/shm here, see why
    std::string why;
    int exit_code = -1;      // body's result; 128 + the signal that ended it
    bool timed_out = false;  // killed after the timeout
};

// Runs body in a forked child that has entered a private /dev/shm of
// size_bytes; body's result is the child's exit status. The child ends with
// _exit, flushing standard output and error first. It is killed after
// timeout_ms.
IsolatedRun run_isolated(size_t size_bytes, int timeout_ms, const std::function<int()>& body);

// The same in a forked child that shares the machine's /dev/shm: for a part
// of a test that might hang or die, bounded by timeout_ms. ran is true.
IsolatedRun run_forked(int timeout_ms, const std::function<int()>& body);

#endif
