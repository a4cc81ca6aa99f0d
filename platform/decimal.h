// Decimal digits written without the C library's formatted output, whose
// code would be most of the resident memory that a small program like
// sendreq adds to a minimal one.
#ifndef VESKO_DECIMAL_H
#define VESKO_DECIMAL_H

#include <cstddef>

// The room put_decimal needs for any unsigned long.
constexpr size_t kDecimalDigits = 3 * sizeof(unsigned long);

// Writes value's decimal digits at out, with no terminator, and returns the
// end of them: at most kDecimalDigits bytes.
char* put_decimal(char* out, unsigned long value);

#endif
