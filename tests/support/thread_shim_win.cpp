/*
 * Runs the body on a Win32 thread through a heap-allocated Start, whose memory and handle are
 * released only by join_thread.
 */
#ifdef _WIN32

#include "thread_shim.h"

#include <windows.h>

namespace {

struct Start {
    void (*body)(void*);
    void* argument;
    HANDLE handle;
};

DWORD WINAPI run(LPVOID start)
{
    Start* what = static_cast<Start*>(start);
    what->body(what->argument);
    return 0;
}

}  // namespace

bool start_thread(TestThread* thread, void (*body)(void*), void* argument)
{
    Start* start = new Start{body, argument, nullptr};
    start->handle = CreateThread(nullptr, 0, run, start, 0, nullptr);
    if (start->handle == nullptr) {
        delete start;
        return false;
    }
    thread->native = start;
    return true;
}

void join_thread(TestThread* thread)
{
    Start* start = static_cast<Start*>(thread->native);
    // Null before a successful start and after a join, so joining again does nothing.
    if (start == nullptr)
        return;
    // The wait comes before the delete because run reads body and argument from start.
    WaitForSingleObject(start->handle, INFINITE);
    CloseHandle(start->handle);
    delete start;
    thread->native = nullptr;
}

#endif
