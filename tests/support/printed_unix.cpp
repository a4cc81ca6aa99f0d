#ifndef _WIN32

#include "printed.h"

std::string as_printed(const std::string& text)
{
    return text;
}

#endif
