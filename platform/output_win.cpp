// Standard output on Windows: msvcrt's printf, as the programs have always
// printed their payload. Standard output's text mode writes each LF as
// CR LF.
#ifdef _WIN32

#include "output.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

bool write_standard_output(const char* text)
{
    std::printf("%s", text);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// A write that can be given up: a thread of its own writes the text to the
// standard output handle, each LF as CR LF as msvcrt's text mode writes it,
// while the caller waits for it in slices. Given up, the thread stays
// blocked in WriteFile until the process ends; it uses no stdio, so that
// the runtime's flush at exit never waits for it.
struct PendingWrite {
    HANDLE out;
    const char* text;
    volatile LONG written_all;
};

static DWORD WINAPI write_text(void* argument)
{
    PendingWrite* job = static_cast<PendingWrite*>(argument);
    char chunk[4096];
    size_t used = 0;
    bool ok = true;
    for (const char* at = job->text; ok; at++) {
        bool end = *at == '\0';
        if (!end) {
            if (*at == '\n')
                chunk[used++] = '\r';
            chunk[used++] = *at;
        }
        if (used + 2 > sizeof chunk || (end && used > 0)) {
            for (size_t done = 0; ok && done < used;) {
                DWORD wrote = 0;
                ok = WriteFile(job->out, chunk + done, static_cast<DWORD>(used - done), &wrote,
                               nullptr) && wrote > 0;
                done += wrote;
            }
            used = 0;
        }
        if (end)
            break;
    }
    InterlockedExchange(&job->written_all, ok ? 1 : 0);
    return 0;
}

bool write_standard_output_until(const char* text, bool (*stop_requested)())
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    if (stop_requested())
        return false;
    static PendingWrite job;
    job.out = out;
    job.text = text;
    job.written_all = 0;
    HANDLE thread = CreateThread(nullptr, 0, write_text, &job, 0, nullptr);
    if (thread == nullptr) {
        write_text(&job);
        return job.written_all != 0;
    }
    while (WaitForSingleObject(thread, 50) == WAIT_TIMEOUT) {
        if (stop_requested()) {
            CloseHandle(thread);
            return false;
        }
    }
    CloseHandle(thread);
    return InterlockedCompareExchange(&job.written_all, 0, 0) != 0;
}

#endif
