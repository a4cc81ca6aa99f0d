#ifdef _WIN32

#include "printed.h"

std::string as_printed(const std::string& text)
{
    // Text mode: each line feed goes out behind a carriage return.
    std::string printed;
    for (char c : text) {
        if (c == '\n')
            printed += '\r';
        printed += c;
    }
    return printed;
}

#endif
