// What the example answering application needs from its platform besides
// the library (loader.h): notice of a request to stop.
#ifndef VESKO_EXAMPLE_HOST_H
#define VESKO_EXAMPLE_HOST_H

// From now on Ctrl+C and a termination request (SIGTERM, closing the console)
// only set a flag, which stop_requested reports.
void catch_stop_requests();
bool stop_requested();

#endif
