// The platform-independent half of the mailbox: the bounded copies.
#include "mailbox.h"

#include <cstring>

// The strncpy rule: copies up to and including the first zero byte of source
// but never more than bound bytes, then fills destination with zeros up to
// bound. The source is read no further than its terminator or bound; when it
// is shared memory that another process rewrites meanwhile, it is scanned
// once, so the copy still stays within bound.
static void bounded_copy(char* destination, const char* source, size_t bound)
{
    const char* end = static_cast<const char*>(std::memchr(source, '\0', bound));
    size_t length = end ? static_cast<size_t>(end - source) : bound;
    std::memcpy(destination, source, length);
    std::memset(destination + length, 0, bound - length);
}

void mailbox_write(Mailbox* box, const char* text)
{
    if (!mailbox_is_open(box) || text == nullptr)
        return;
    bounded_copy(box->view, text, kMailboxSize);
}

void mailbox_read(const Mailbox* box, char* buffer, int32_t count)
{
    if (buffer == nullptr || count <= 0)
        return;
    size_t wanted = static_cast<size_t>(count);
    if (!mailbox_is_open(box)) {
        std::memset(buffer, 0, wanted);
        return;
    }
    size_t from_region = wanted < kMailboxSize ? wanted : kMailboxSize;
    bounded_copy(buffer, box->view, from_region);
    std::memset(buffer + from_region, 0, wanted - from_region);
}
