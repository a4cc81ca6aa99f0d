// Standard output on Linux: write() until the whole text is out, without the
// C library's streams, whose code and buffer would be most of what
// waitreply's resident memory adds to a minimal program.
#ifndef _WIN32

#include "output.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

// Waits in slices for standard output to take bytes, and writes at most
// PIPE_BUF bytes at a time, which a pipe that polls writable takes without
// blocking. A signal that stops the program interrupts a write or a poll
// that blocks all the same: the handlers are installed without SA_RESTART.
bool write_standard_output_until(const char* text, bool (*stop_requested)())
{
    size_t left = std::strlen(text);
    while (left > 0) {
        if (stop_requested())
            return false;
        struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
        int ready = poll(&out, 1, 50);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        if (out.revents & POLLNVAL)
            return false;
        ssize_t written = write(STDOUT_FILENO, text, left < PIPE_BUF ? left : PIPE_BUF);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

static bool never_stop()
{
    return false;
}

bool write_standard_output(const char* text)
{
    return write_standard_output_until(text, never_stop);
}

#endif
