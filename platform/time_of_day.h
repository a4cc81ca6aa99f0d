// The local time of day, which stamps the lines of a program that follows a
// mailbox.
#ifndef VESKO_TIME_OF_DAY_H
#define VESKO_TIME_OF_DAY_H

// The local time of day to the millisecond, "HH:MM:SS.mmm", terminated:
// out holds at least kTimeOfDaySize bytes.
constexpr int kTimeOfDaySize = 13;
void time_of_day(char* out);

#endif
