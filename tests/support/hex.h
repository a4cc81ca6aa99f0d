// Test support: bytes as lowercase hexadecimal, as mailbox_peer's read
// prints them.
#ifndef VESKO_TEST_HEX_H
#define VESKO_TEST_HEX_H

#include <string>

inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

#endif
