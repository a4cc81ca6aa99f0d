// What every program of the system shares: the exit statuses, the start-up
// that makes a failed write a status instead of a signal, and the diagnostic
// helper.
#ifndef VESKO_PROGRAM_H
#define VESKO_PROGRAM_H

enum ExitStatus {
    kExitDone = 0,        // the program did its work
    kExitFailed = 1,      // the exchange failed: no mailbox, no reply in time
    kExitBadCommand = 2,  // a bad command line; nothing was done
};

// Called first in main with the program's name, which prefixes every
// diagnostic. On Linux a write to a closed pipe then fails with EPIPE
// instead of killing the program with SIGPIPE, so that the program ends with
// its documented status (and waitreply keeps the reply it could not print).
void program_start(const char* name);

// Writes "name: message" and a line break on standard error; message is a
// printf format. A diagnostic that can't be written is lost silently.
void warn(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif
