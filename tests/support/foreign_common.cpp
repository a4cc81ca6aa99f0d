/*
 * Lets the destructor remove an object still in place through the platform's
 * remove_foreign_object, which sets native back to null, so an earlier explicit removal isn't
 * repeated; also words the notes about kinds left out.
 */
#include "foreign.h"

#include <cstdio>

ForeignObject::~ForeignObject()
{
    if (native != nullptr)
        remove_foreign_object(this);
}

const char* left_out_reason(ForeignKind kind)
{
    return kind == ForeignKind::kReadOnly
               ? "an immutable object needs root, and a file system that can make one"
               : "another user's object needs root, or a user namespace in which to bind one";
}

void say_left_out(ForeignKind kind)
{
    std::printf("[     NOTE ] %s: can't be arranged here (%s), left out\n",
                foreign_kind_name(kind), left_out_reason(kind));
    std::fflush(stdout);
}
