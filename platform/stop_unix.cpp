// Stopping on SIGINT and SIGTERM on Linux.
#ifndef _WIN32

#include "stop.h"

#include <signal.h>

static volatile sig_atomic_t stop_flag = 0;

static void on_stop_signal(int)
{
    stop_flag = 1;
}

// Without SA_RESTART: a blocking call that the signal interrupts fails with
// EINTR, and its caller looks at the flag.
static void catch_unless_ignored(int signal_number)
{
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void catch_stop_requests()
{
    catch_unless_ignored(SIGINT);
    catch_unless_ignored(SIGTERM);
}

bool stop_requested()
{
    return stop_flag != 0;
}

void* stop_event()
{
    return nullptr;
}

#endif
