#include "foreign.h"

#include <cstdio>

ForeignObject::~ForeignObject()
{
    if (native != nullptr)
        remove_foreign_object(this);
}

void say_left_out(ForeignKind kind)
{
    const char* why = kind == ForeignKind::kReadOnly
                          ? "as root, it needs a file system that can make a file immutable"
                          : "another user's object needs root";
    std::printf("[     NOTE ] %s: can't be arranged here (%s), left out\n",
                foreign_kind_name(kind), why);
    std::fflush(stdout);
}
