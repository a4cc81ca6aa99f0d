// Stopping on SIGINT and SIGTERM on Linux.
#ifndef _WIN32

#include "termination.h"

#include <signal.h>

static volatile sig_atomic_t stop_flag = 0;

static void on_stop_signal(int)
{
    stop_flag = 1;
}

void catch_termination()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool termination_requested()
{
    return stop_flag != 0;
}

#endif
