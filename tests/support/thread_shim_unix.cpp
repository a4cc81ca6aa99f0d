/*
 * Passes a heap-allocated Start to the new pthread and keeps it in the TestThread's native until
 * join_thread frees it.
 */
#ifndef _WIN32

#include "thread_shim.h"

#include <pthread.h>

#include <cstdlib>

namespace {

struct Start {
    void (*body)(void*);
    void* argument;
    pthread_t id;
};

void* run(void* start)
{
    Start* what = static_cast<Start*>(start);
    what->body(what->argument);
    return nullptr;
}

}  // namespace

bool start_thread(TestThread* thread, void (*body)(void*), void* argument)
{
    Start* start = new Start{body, argument, {}};
    // The new thread may run before its id is stored here, so run reads only body and argument.
    if (pthread_create(&start->id, nullptr, run, start) != 0) {
        delete start;
        return false;
    }
    thread->native = start;
    return true;
}

void join_thread(TestThread* thread)
{
    Start* start = static_cast<Start*>(thread->native);
    if (start == nullptr)
        return;
    pthread_join(start->id, nullptr);
    delete start;
    thread->native = nullptr;
}

#endif
