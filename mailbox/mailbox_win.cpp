// The mailbox on Windows: a named file mapping backed by the paging file, in
// the default namespace of the user's session.
#ifdef _WIN32

#include "mailbox.h"

#include <windows.h>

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

    // A mapping of the same name created by another program keeps the size
    // that program gave it, and the view is only that large: a smaller one
    // would make the full-size write fault, so it does not count as open.
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(box->view, &region, sizeof region) == 0 ||
        region.RegionSize < static_cast<SIZE_T>(kMailboxSize)) {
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

#endif
