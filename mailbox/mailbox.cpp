// The platform-independent half of the mailbox: the bounded copies.
#include "mailbox.h"

#include <cstring>

// The strncpy rule: copies up to and including the first zero byte of source
// but never more than bound bytes, then fills destination with zeros up to
// bound. strncpy itself does it in one pass over the source, so a source in
// shared memory that another process rewrites meanwhile is still read and
// written within bound. One pass also matters for speed: a scan for the
// terminator followed by memcpy reads the text twice, and the C library's
// memcpy of a large block can be many times slower than a plain copy for
// some relative alignments of source and destination on some processors.
static void bounded_copy(char* destination, const char* source, size_t bound)
{
    std::strncpy(destination, source, bound);
}

void mailbox_write(Mailbox* box, const char* text)
{
    if (!mailbox_is_open(box) || text == nullptr)
        return;
    bounded_copy(box->view, text, kMailboxSize);
}

void mailbox_read_edges(const Mailbox* box, char* buffer, int32_t count)
{
    if (buffer == nullptr || count <= 0)
        return;
    size_t wanted = static_cast<size_t>(count);
    if (!mailbox_is_open(box)) {
        std::memset(buffer, 0, wanted);
        return;
    }
    size_t from_content = wanted < kMailboxSize ? wanted : kMailboxSize;
    bounded_copy(buffer, box->view, from_content);
    if (wanted > from_content)
        std::memset(buffer + from_content, 0, wanted - from_content);
}
