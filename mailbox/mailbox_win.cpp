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

static MailboxLook look_result(LookState state, LookRefusal refusal = LookRefusal::kNone)
{
    MailboxLook look;
    look.state = state;
    look.refusal = refusal;
    return look;
}

// Whether all kMailboxSize bytes of a read-only view can be read: a mapping
// that another program created smaller ends early, and one created with
// SEC_RESERVE has pages that are reserved but not committed, whose reading
// would fault.
static bool read_view_is_usable(const void* view)
{
    const char* at = static_cast<const char*>(view);
    const char* end = at + kMailboxSize;
    while (at < end) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(at, &region, sizeof region) == 0 || region.State != MEM_COMMIT ||
            (region.Protect & (PAGE_READONLY | PAGE_READWRITE)) == 0 ||
            (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0)
            return false;
        at = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

MailboxLook mailbox_look(const char* name, char* content)
{
    if (name == nullptr || name[0] == '\0')
        return look_result(LookState::kBadName);
    // Only an existing mapping, read-only; the handle is all that holds it,
    // and only until the end of this look.
    HANDLE handle = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    if (handle == nullptr) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return look_result(LookState::kNobody);
        case ERROR_INVALID_HANDLE: return look_result(LookState::kRefused, LookRefusal::kOtherType);
        case ERROR_INVALID_NAME:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_PATHNAME: return look_result(LookState::kBadName);
        default: return look_result(LookState::kRefused, LookRefusal::kUnreadable);
        }
    }
    MailboxLook look = look_result(LookState::kHeld);
    const void* view = MapViewOfFile(handle, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr)
        look = look_result(LookState::kRefused, LookRefusal::kUnreadable);
    else if (!read_view_is_usable(view))
        look = look_result(LookState::kRefused, LookRefusal::kWrongSize);
    else if (content != nullptr)
        std::memcpy(content, view, kMailboxSize);
    if (view != nullptr)
        UnmapViewOfFile(view);
    CloseHandle(handle);
    return look;
}

#endif
