// The mailbox on Windows: a named file mapping backed by the paging file, in
// the default namespace of the user's session.
#ifdef _WIN32

#include "mailbox.h"

#include <windows.h>
#include <stdlib.h>

#include <cstring>

static void release(Mailbox* box)
{
    if (box->view != nullptr)
        UnmapViewOfFile(box->view);
    if (box->handle != nullptr)
        CloseHandle(box->handle);
    box->view = nullptr;
    box->handle = nullptr;
}

// True when the first kMailboxSize bytes of a view are committed pages with
// the access the view was mapped with. A mapping of the same name created by
// another program keeps the size and the kind that program gave it: a smaller
// one makes the view smaller (it is rounded up to whole pages, so a size from
// 28673 bytes up still covers the region), and one created with SEC_RESERVE
// has pages that are only reserved until its creator commits them. Touching
// either beyond what is there is an access violation, so neither may be used.
static bool view_is_usable(const void* view)
{
    const char* start = static_cast<const char*>(view);
    const char* end = start + kMailboxSize;
    const char* next = start;
    while (next < end) {
        MEMORY_BASIC_INFORMATION pages;
        if (VirtualQuery(next, &pages, sizeof pages) == 0 || pages.AllocationBase != view ||
            pages.State != MEM_COMMIT || pages.Protect != pages.AllocationProtect)
            return false;
        next = static_cast<const char*>(pages.BaseAddress) + pages.RegionSize;
    }
    return true;
}

bool mailbox_open(Mailbox* box, const char* name)
{
    box->handle = nullptr;
    box->view = nullptr;
    if (name == nullptr)
        return false;

    HANDLE handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                       0, kMailboxSize, name);
    box->handle = handle;
    if (handle == nullptr)
        return false;
    bool fresh = GetLastError() != ERROR_ALREADY_EXISTS;

    box->view = static_cast<char*>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, 0));
    if (box->view == nullptr) {
        release(box);
        return false;
    }

    if (!view_is_usable(box->view)) {
        release(box);
        return false;
    }

    if (fresh)
        std::memset(box->view, 0, kMailboxSize);
    return true;
}

void mailbox_close(Mailbox* box)
{
    release(box);
}

// msvcrt's _sleep, which its headers mark deprecated, is a thin wrapper of
// Sleep with the same resolution of 10-20 ms.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void mailbox_sleep_ms(unsigned ms)
{
    _sleep(ms);
}
#pragma GCC diagnostic pop

#endif
