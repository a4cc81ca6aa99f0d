// The length field, which both sides of the exchange write.
#include "message.h"

void format_length_field(long length, char* field)
{
    // Decimal digits of base + length, as _ltoa writes them: for every length
    // below the base that is "1" and nine digits.
    unsigned long value = static_cast<unsigned long>(kLengthFieldBase + length);
    char digits[kLengthFieldWidth + 1];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < kLengthFieldWidth);
    for (int i = 0; i < count; i++)
        field[i] = digits[count - 1 - i];
    field[count] = '\0';
}
