// Program start-up on Windows, where a write to a closed pipe already fails
// with an error instead of a signal.
#ifdef _WIN32

#include "program.h"

const char* program_name = "vesko";

void program_start(const char* name)
{
    program_name = name;
}

#endif
