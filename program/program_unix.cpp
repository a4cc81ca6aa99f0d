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
    // that the program reports with its own status. SIGXFSZ likewise: a
    // write past the file size limit (ulimit -f) then fails with EFBIG.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

#endif
