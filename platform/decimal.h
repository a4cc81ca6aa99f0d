// Decimal digits written without the C library's formatted output, whose
// code would be most of the resident memory that a small program like
// sendreq adds to a minimal one.
#ifndef VESKO_DECIMAL_H
#define VESKO_DECIMAL_H

#include <cstddef>

// The room put_decimal needs for any unsigned long long.
constexpr size_t kDecimalDigits = 3 * sizeof(unsigned long long);

// Writes value's decimal digits at out, with no terminator, and returns the
// end of them: at most kDecimalDigits bytes. It takes a long long, which
// Windows keeps at 64 bits where its long has 32.
char* put_decimal(char* out, unsigned long long value);

#endif
