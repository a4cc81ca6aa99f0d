// The one clock of every wait and deadline of the system.
#ifndef VESKO_CLOCK_H
#define VESKO_CLOCK_H

// Milliseconds of a monotonic clock, from an arbitrary start: only the
// difference of two readings means anything. It never goes back, whatever
// happens to the time of day (CLOCK_MONOTONIC on Linux, the performance
// counter on Windows).
long long monotonic_ms();

#endif
