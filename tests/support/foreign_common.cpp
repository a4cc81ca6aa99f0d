#include "foreign.h"

ForeignObject::~ForeignObject()
{
    if (native != nullptr)
        remove_foreign_object(this);
}
