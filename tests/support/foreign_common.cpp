#include "foreign.h"

#include <cstdio>

ForeignObject::~ForeignObject()
{
    if (native != nullptr)
        remove_foreign_object(this);
}

void say_left_out(ForeignKind kind)
{
    std::printf("[     NOTE ] %s: can't be arranged here (another user's object needs root), "
                "left out\n", foreign_kind_name(kind));
    std::fflush(stdout);
}
