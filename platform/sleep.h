// Sleeping in milliseconds. The two sleeps differ on Windows only, where
// each keeps the call its programs have always made.
#ifndef VESKO_SLEEP_H
#define VESKO_SLEEP_H

// Sleeps the whole of ms milliseconds, even when a signal interrupts it:
// tavlen's sleep, through kernel32's Sleep on Windows. The mailbox's bounded
// lock waits sleep this way too.
void sleep_kernel_ms(unsigned long ms);

// The messaging programs' hold and poll interval, through msvcrt's _sleep on
// Windows as these programs have always slept; the whole of ms on Linux.
void sleep_runtime_ms(unsigned ms);

#endif
