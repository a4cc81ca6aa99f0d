// The length field, which both sides of the exchange write.
#include "layout.h"

#include "decimal.h"

#include <cstring>

void format_length_field(long length, char* field)
{
    // Decimal digits of base + length, as _ltoa writes them: for every length
    // below the base that is "1" and nine digits. A value of more digits,
    // which no text of a mailbox can have, keeps its last ten: the field
    // never passes its width.
    unsigned long value = static_cast<unsigned long>(kLengthFieldBase + length);
    char digits[kDecimalDigits];
    size_t count = static_cast<size_t>(put_decimal(digits, value) - digits);
    const size_t width = kLengthFieldWidth;
    size_t kept = count < width ? count : width;
    std::memcpy(field, digits + count - kept, kept);
    field[kept] = '\0';
}
