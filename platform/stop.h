// Stopping on Ctrl+C or a termination request, for the programs that run
// until they are stopped.
#ifndef VESKO_TERMINATION_H
#define VESKO_TERMINATION_H

// From now on Ctrl+C and a termination request (SIGINT and SIGTERM on Linux;
// Ctrl+C, Ctrl+Break and closing the console on Windows) only set a flag,
// which stop_requested reports, so that a program that runs until it is
// stopped can end with its own status. Linux: a signal that was ignored when
// the program started (a script's "cmd &" ignores SIGINT) stays ignored, as
// for any program; the handler does not restart an interrupted call, so that
// a blocking wait ends at once.
void catch_stop_requests();
bool stop_requested();

// Windows: a manual-reset event that is set on the first stop request, for
// a wait that must wake at once (WaitForMultipleObjects); null before
// catch_stop_requests, and always on Linux, where the stop signal interrupts
// a blocking call instead.
void* stop_event();

#endif
