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

bool mailbox_reopen(Mailbox* box, const char* name)
{
    Mailbox opened;
    bool open = mailbox_open(&opened, name);
    release(box);
    *box = opened;
    return open;
}

// By the process-detach notification, the process's other threads are gone.
void mailbox_release_at_unload(Mailbox* box)
{
    release(box);
}

// The access that CreateFileMappingA asks for when it opens an existing
// mapping with PAGE_READWRITE, as mailbox_open does. The look asks for the
// same, so that it refuses what an open would refuse (a mapping whose access
// list allows reading only, as another account or an elevated process may
// make it), and then maps its view for reading only.
static const DWORD kOpenAccess =
    STANDARD_RIGHTS_REQUIRED | SECTION_QUERY | SECTION_MAP_READ | SECTION_MAP_WRITE;

// True when a view is of an executable image (a mapping made with SEC_IMAGE),
// whose pages are the image's sections and not shared memory.
static bool is_image_view(const void* view)
{
    MEMORY_BASIC_INFORMATION pages;
    return VirtualQuery(view, &pages, sizeof pages) != 0 && pages.Type == MEM_IMAGE;
}

// Why an existing mapping that can't be had with kOpenAccess was refused:
// readable, it can't be opened for writing; else it can't be read at all.
static MailboxLook refused_access(const char* name)
{
    HANDLE readable = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    if (readable == nullptr)
        return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
    CloseHandle(readable);
    return MailboxLook{LookState::kRefused, LookRefusal::kReadOnly};
}

MailboxLook mailbox_look(const char* name, char* content)
{
    // The 8-bit entry points refuse a name of MAX_PATH characters or more
    // (ERROR_FILENAME_EXCED_RANGE), whatever the call.
    if (name == nullptr || name[0] == '\0' || std::strlen(name) >= MAX_PATH)
        return MailboxLook{LookState::kBadName};
    // Only an existing mapping; the handle is all that holds it, and only
    // until the end of this look.
    HANDLE handle = OpenFileMappingA(kOpenAccess, FALSE, name);
    if (handle == nullptr) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return MailboxLook{LookState::kNobody};
        case ERROR_INVALID_HANDLE: return MailboxLook{LookState::kRefused, LookRefusal::kOtherType};
        case ERROR_ACCESS_DENIED: return refused_access(name);
        case ERROR_INVALID_NAME:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE: return MailboxLook{LookState::kBadName};
        default: return MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
        }
    }
    MailboxLook look = MailboxLook{LookState::kHeld};
    const void* view = MapViewOfFile(handle, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr)
        look = MailboxLook{LookState::kRefused, LookRefusal::kUnreadable};
    else if (is_image_view(view))
        look = MailboxLook{LookState::kRefused, LookRefusal::kOtherType};
    else if (!view_is_usable(view))
        look = MailboxLook{LookState::kRefused, LookRefusal::kWrongSize};
    else if (content != nullptr)
        std::memcpy(content, view, kMailboxSize);
    if (view != nullptr)
        UnmapViewOfFile(view);
    CloseHandle(handle);
    return look;
}

#endif
