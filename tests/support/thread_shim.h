// Test support: a thread of the test's own, on both platforms (the MinGW
// toolchain has no std::thread): pthreads on Linux, CreateThread on Windows.
#ifndef VESKO_TEST_THREAD_SHIM_H
#define VESKO_TEST_THREAD_SHIM_H

struct TestThread {
    void* native = nullptr;  // the platform's thread record
};

// Starts body(argument) on a new thread; false when none could be started.
bool start_thread(TestThread* thread, void (*body)(void*), void* argument);

// Waits for the thread's end.
void join_thread(TestThread* thread);

#endif
