// Program start-up on Linux.
#ifndef _WIN32

#include "program.h"

#include <signal.h>
#include <time.h>

#include <cstdio>

const char* program_name = "vesko";

void program_start(const char* name)
{
    program_name = name;
    // The default action of SIGPIPE ends the program before write() can
    // return EPIPE; ignored, every write to a broken pipe becomes an error
    // that the program reports with its own status. SIGXFSZ likewise: a
    // write past the file size limit (ulimit -f) then fails with EFBIG.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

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

void time_of_day(char* out)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    // The remainders only tell the compiler that every field fits.
    std::snprintf(out, kTimeOfDaySize, "%02u:%02u:%02u.%03u",
                  static_cast<unsigned>(local.tm_hour) % 100,
                  static_cast<unsigned>(local.tm_min) % 100,
                  static_cast<unsigned>(local.tm_sec) % 100,
                  static_cast<unsigned>(now.tv_nsec / 1000000) % 1000);
}

#endif
