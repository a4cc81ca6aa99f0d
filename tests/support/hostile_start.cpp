// Starts a program the way a careless caller or a hostile user may: with
// standard descriptors closed or on a pipe nobody reads, under a file size
// limit, and with SIGPIPE and SIGXFSZ at their default actions (a test
// runner may have them ignored, which would hide what the program does).
//
//   hostile_start [closed:N] [broken:N] [fsize:BYTES] -- PROGRAM [ARG...]
//
// closed:N closes descriptor N; broken:N puts on it the writing end of a
// pipe whose reading end is closed. The program's exit status is passed
// through (exec); 127 when it can't be started, 2 for a bad command line.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool break_descriptor(int fd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    close(ends[0]);
    bool moved = dup2(ends[1], fd) == fd;
    close(ends[1]);
    return moved;
}

static bool limit_file_size(rlim_t bytes)
{
    struct rlimit limit = {bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        const char* arg = argv[i];
        bool done;
        if (std::strncmp(arg, "closed:", 7) == 0)
            done = close(std::atoi(arg + 7)) == 0;
        else if (std::strncmp(arg, "broken:", 7) == 0)
            done = break_descriptor(std::atoi(arg + 7));
        else if (std::strncmp(arg, "fsize:", 6) == 0)
            done = limit_file_size(static_cast<rlim_t>(std::atol(arg + 6)));
        else
            done = false;
        if (!done) {
            std::fprintf(stderr, "hostile_start: can't do %s\n", arg);
            return 2;
        }
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "hostile_start: no program\n");
        return 2;
    }
    execv(argv[i + 1], argv + i + 1);
    return 127;
}
