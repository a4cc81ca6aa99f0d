// The diagnostic helper shared by every program.
#include "program.h"

#include <cstdarg>
#include <cstdio>

// Set by program_start, which each backend defines.
extern const char* program_name;

void warn(const char* format, ...)
{
    std::fprintf(stderr, "%s: ", program_name);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
