// The sleep tool's platform layer.
#ifndef VESKO_SLEEP_H
#define VESKO_SLEEP_H

// Sleeps the whole of ms milliseconds, even when a signal interrupts it.
void sleep_whole_ms(unsigned long ms);

#endif
