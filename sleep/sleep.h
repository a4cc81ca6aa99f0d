// Sleeping in milliseconds, the programs' one platform layer for it.
#ifndef VESKO_SLEEP_H
#define VESKO_SLEEP_H

// Sleeps the whole of ms milliseconds, even when a signal interrupts it:
// tavlen's sleep, through kernel32's Sleep on Windows.
void sleep_whole_ms(unsigned long ms);

// The messaging programs' hold and poll interval, through msvcrt's _sleep on
// Windows as these programs have always slept; the whole of ms on Linux.
void sleep_interval_ms(unsigned ms);

#endif
