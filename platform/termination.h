// Stopping on Ctrl+C or a termination request, for the programs that run
// until they are stopped.
#ifndef VESKO_TERMINATION_H
#define VESKO_TERMINATION_H

// From now on Ctrl+C and a termination request (SIGINT and SIGTERM on Linux;
// Ctrl+C, Ctrl+Break and closing the console on Windows) only set a flag,
// which termination_requested reports, so that a program that runs until it is
// stopped can end with its own status.
void catch_termination();
bool termination_requested();

#endif
