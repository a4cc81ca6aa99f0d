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

// The messaging programs' timings: sendreq holds the mailbox this long after
// posting, so that the request survives a moment without any other holder;
// waitreply polls at most kReplyPolls times, sleeping kPollIntervalMs after
// each poll, about 10 seconds in all.
constexpr unsigned kRequestHoldMs = 50;
constexpr unsigned kPollIntervalMs = 50;
constexpr int kReplyPolls = 200;

// peekbox -f: the pause between two looks. Short enough to see every
// step of an exchange, whose programs poll every 50 ms; Windows rounds it up
// to its timer tick, about 16 ms.
constexpr unsigned kFollowIntervalMs = 10;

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

// From now on Ctrl+C and a termination request (SIGINT and SIGTERM on Linux;
// Ctrl+C, Ctrl+Break and closing the console on Windows) only set a flag,
// which termination_requested reports, so that a program that runs until it is
// stopped can end with its own status.
void catch_termination();
bool termination_requested();

// The local time of day to the millisecond, "HH:MM:SS.mmm", terminated:
// out holds at least kTimeOfDaySize bytes.
constexpr int kTimeOfDaySize = 13;
void time_of_day(char* out);

#endif
