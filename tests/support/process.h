// Test support: running the system's programs as child processes, on both
// platforms, and finding them in the build tree.
#ifndef VESKO_TEST_PROCESS_H
#define VESKO_TEST_PROCESS_H

#include <string>
#include <vector>

struct ProcessResult {
    int exit_code = -1;     // -1 when the program could not be started
    bool timed_out = false; // killed after the timeout
    std::string out;        // standard output, exact bytes
    std::string err;        // standard error
    double seconds = 0;     // wall time from start to end
};

// A program started in the background. Its standard streams go to files, so
// a child never blocks on a full pipe. It owns the child: one that is still
// running when it goes (a test that failed before it finished the child) is
// killed and reaped, and its files are removed, so that no test leaves a
// process behind.
struct ChildProcess {
    void* native = nullptr;  // the platform's process record
    std::string out_path;    // what output_so_far reads; empty for none
    std::string err_path;
    bool owns_out = true;    // out_path is a file of its own, removed at the end
    double started = 0;

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();
};

// Where a child's standard output goes.
enum class ChildOutput {
    kCaptured,    // a file of its own, read by output_so_far and finish_program
    kToFile,      // the file StartOptions::out_path, created or emptied, kept
    kClosed,      // nowhere: the child starts with no standard output at all
    kUnwritable,  // a file that refuses every write: Linux's /dev/full (no
                  // space left), on Windows a file opened for reading only
    kBrokenPipe,  // a pipe whose reading end is closed before the child starts
};

struct StartOptions {
    ChildOutput out = ChildOutput::kCaptured;
    std::string out_path;  // for kToFile
    // Standard error goes where standard output goes (closed, or the broken
    // pipe) instead of a file of its own; ProcessResult::err is then empty.
    bool error_like_output = false;
    // The test will signal the child (signal_program). Windows: the child
    // shares a console of the test's own, made at the first such start; the
    // console a test program gets under Wine can't send console events.
    bool signalled = false;
};

// Starts path with args (not including the program name), arguments passed
// exactly, blanks and quotes included. Standard input is the null device and
// standard error goes to a file of its own.
ChildProcess start_program(const std::string& path, const std::vector<std::string>& args);
ChildProcess start_program(const std::string& path, const std::vector<std::string>& args,
                           const StartOptions& options);

// Waits up to timeout_ms for the child to end (killing it after that) and
// collects its exit status and output.
ProcessResult finish_program(ChildProcess* child, int timeout_ms = 30000);

// Kills the child at once, as SIGKILL or TerminateProcess does, and reaps it.
void kill_program(ChildProcess* child);

// Sends the child a signal, as kill does on Linux (SIGINT, SIGTERM, SIGSTOP,
// any signal). On Windows, where these are console events, the child must
// have been started signalled: SIGINT is then a Ctrl+C and SIGTERM or
// SIGBREAK a Ctrl+Break, sent to every process of the test's own console
// as the keys would be, this one included, which ignores them from then on.
// Returns false when the signal can't be sent (Wine's consoles send Ctrl+C
// but not Ctrl+Break).
bool signal_program(const ChildProcess& child, int signal);

// What the child has written on standard output so far.
std::string output_so_far(const ChildProcess& child);

// Waits up to timeout_ms for text to appear in what the child has written on
// standard output, as a helper says that it is ready.
bool wait_for_output(const ChildProcess& child, const std::string& text, int timeout_ms = 30000);

// start_program, then finish_program.
ProcessResult run_program(const std::string& path, const std::vector<std::string>& args,
                          int timeout_ms = 30000);

// A program of the build tree by its base name ("sendreq"): bin/sendreq or
// bin/sendreq.exe beside this test program's own folder.
std::string program_path(const std::string& name);

// A helper program of the test folder by its base name ("mailbox_peer").
std::string test_program_path(const std::string& name);

// The build tree's folder of test programs (the one this program is in).
std::string test_program_dir();

// The build tree's root (the parent of bin/, lib/ and tests/).
std::string build_dir();

// The whole content of a file, empty when it can't be read.
std::string read_whole_file(const std::string& path);

// For the backends: the child's outputs into result, its files removed.
void take_outputs(ChildProcess* child, ProcessResult* result);

// A monotonic clock in seconds.
double now_seconds();

// Sleeps ms milliseconds.
void pause_ms(int ms);

// Waits up to timeout_ms for predicate to hold, checking every 10 ms.
template <typename Predicate>
bool wait_until(Predicate predicate, int timeout_ms)
{
    double deadline = now_seconds() + timeout_ms / 1000.0;
    while (!predicate()) {
        if (now_seconds() > deadline)
            return false;
        pause_ms(10);
    }
    return true;
}

#endif
