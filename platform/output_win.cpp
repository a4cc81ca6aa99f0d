// Standard output on Windows: msvcrt's printf, as the programs have always
// printed their payload. Standard output's text mode writes each LF as
// CR LF.
#ifdef _WIN32

#include "output.h"

#include <cstdio>

bool write_standard_output(const char* text)
{
    std::printf("%s", text);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

#endif
