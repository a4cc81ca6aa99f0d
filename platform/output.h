// The one text a program prints on standard output: waitreply's and ask's
// payload.
#ifndef VESKO_OUTPUT_H
#define VESKO_OUTPUT_H

// Writes text, up to its terminating zero byte, to standard output and
// returns true once all of it is out. False when any of it could not be
// written: a closed standard output, a broken pipe, a full disk. The text is
// written exactly as these programs have always printed it: its bytes as
// they are on Linux; on Windows through msvcrt's printf, whose text mode
// turns each LF into CR LF.
bool write_standard_output(const char* text);

// write_standard_output that gives up once stop_requested() says so, also
// in the middle of a write that blocks (a full pipe, a terminal nobody
// reads): false then, with what was not yet written lost. It looks at
// stop_requested at least every 50 ms.
bool write_standard_output_until(const char* text, bool (*stop_requested)());

#endif
