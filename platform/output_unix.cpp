// Standard output on Linux: write() until the whole text is out, without the
// C library's streams, whose code and buffer would be most of what
// waitreply's resident memory adds to a minimal program.
#ifndef _WIN32

#include "output.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

bool write_standard_output(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(STDOUT_FILENO, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing would take nothing again: a failure
        // too, never a loop without end.
        if (written <= 0)
            return false;
        text += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

#endif
