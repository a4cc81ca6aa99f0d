// Sleeping in milliseconds. The sleeps differ on Windows only, where the
// first two keep the call their programs have always made.
#ifndef VESKO_SLEEP_H
#define VESKO_SLEEP_H

// Sleeps the whole of ms milliseconds, even when a signal interrupts it:
// tavlen's sleep, through kernel32's Sleep on Windows. The mailbox's bounded
// lock waits sleep this way too.
void sleep_exact_ms(unsigned long ms);

// The messaging programs' hold and poll interval, through msvcrt's _sleep on
// Windows as these programs have always slept; the whole of ms on Linux.
void sleep_poll_ms(unsigned ms);

// The pause between two looks of a wait that must see a change within about
// a millisecond: ask's. The whole sleep on Linux; on Windows a
// high-resolution waitable timer where the system has one, Sleep otherwise
// (sleep_look_win.cpp).
void sleep_look_ms(unsigned ms);

// Whether sleep_look_ms keeps to the millisecond: always on Linux; on
// Windows when it has the high-resolution timer.
bool sleep_look_is_high_resolution();

#endif
