// Test support: the bytes that a program's printf writes to a file or pipe.
#ifndef VESKO_TEST_PRINTED_H
#define VESKO_TEST_PRINTED_H

#include <string>

// What printf("%s", text) leaves in a file that standard output goes to. On
// Windows, msvcrt's standard output is in text mode, which writes every "\n"
// as "\r\n"; on Linux the bytes are written unchanged.
std::string as_printed(const std::string& text);

#endif
