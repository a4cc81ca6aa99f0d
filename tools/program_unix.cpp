// Program start-up on Linux.
#ifndef _WIN32

#include "program.h"

#include <signal.h>

const char* program_name = "vesko";

void program_start(const char* name)
{
    program_name = name;
    // The default action of SIGPIPE ends the program before write() can
    // return EPIPE; ignored, every write to a broken pipe becomes an error
    // that the program reports with its own status.
    signal(SIGPIPE, SIG_IGN);
}

#endif
