// Decimal digits (decimal.h).
#include "decimal.h"

char* put_decimal(char* out, unsigned long long value)
{
    char digits[kDecimalDigits];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}
