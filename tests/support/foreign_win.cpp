/*
 * Makes named Windows objects that take the mailbox's name, one way of creating for each kind.
 * make_foreign_object keeps the handle, and for some kinds a mapped view, in a WinForeign behind
 * object->native; the open handle is what keeps the name taken. foreign_object_text reads through
 * that view, and remove_foreign_object releases view and handle and resets native.
 */
#ifdef _WIN32

#include "foreign.h"

#include <windows.h>

#include <cstring>

namespace {

struct WinForeign {
    HANDLE handle;
    char* view;     // null for an object that can't be mapped
    bool readable;  // false for reserved pages, which hold nothing to read
};

// A full-size mapping whose access list lets everybody, its creator
// included, query and read it and nothing more, as a mapping made by another
// account or by an elevated process may be. The creator's own handle has
// every access it asked for.
HANDLE read_only_mapping(const std::string& name)
{
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return nullptr;
    // Room for the ACL header and one entry: 8 bytes plus 20 for an entry with the 12-byte SID of
    // everyone, 28 of the 256. The alignment is needed because the bytes are used as an ACL.
    alignas(ACL) char acl_bytes[256];
    PACL acl = reinterpret_cast<PACL>(acl_bytes);
    SECURITY_DESCRIPTOR descriptor;
    HANDLE handle = nullptr;
    // Each step builds on the one before; when one fails, handle stays null and the SID is still
    // freed below.
    if (InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION) &&
        AddAccessAllowedAce(acl, ACL_REVISION, SECTION_QUERY | SECTION_MAP_READ | READ_CONTROL,
                            everyone) &&
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
        handle = CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 32767,
                                    name.c_str());
    }
    FreeSid(everyone);
    return handle;
}

// The mapping of this very test program as an executable image; the file
// itself is needed only to make it.
HANDLE image_mapping(const std::string& name)
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    // A path that doesn't fit is cut and the buffer size returned, so with 260 bytes a length of
    // 259 is the longest accepted.
    if (length == 0 || length >= sizeof self)
        return nullptr;
    HANDLE file = CreateFileA(self, GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE handle = CreateFileMappingA(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0,
                                       name.c_str());
    // CloseHandle may change the last error, which make_foreign_object reads afterwards to tell a
    // new mapping from an existing one.
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return handle;
}

}  // namespace

std::vector<ForeignKind> foreign_kinds()
{
    return {ForeignKind::kUsual, ForeignKind::kOtherType, ForeignKind::kReserved,
            ForeignKind::kReadOnly, ForeignKind::kImage};
}

const char* foreign_kind_name(ForeignKind kind)
{
    switch (kind) {
    case ForeignKind::kUsual: return "TooSmall";
    case ForeignKind::kOtherType: return "Event";
    case ForeignKind::kReserved: return "Reserved";
    case ForeignKind::kReadOnly: return "ReadOnly";
    case ForeignKind::kImage: return "Image";
    default: return "Unknown";
    }
}

LookRefusal foreign_refusal(ForeignKind kind)
{
    switch (kind) {
    // kReserved asks for the full 32767 bytes and still counts as a wrong size; an image, though a
    // mapping, counts as another type.
    case ForeignKind::kUsual:
    case ForeignKind::kReserved: return LookRefusal::kWrongSize;
    case ForeignKind::kOtherType:
    case ForeignKind::kImage: return LookRefusal::kOtherType;
    case ForeignKind::kReadOnly: return LookRefusal::kReadOnly;
    default: return LookRefusal::kNone;
    }
}

bool make_foreign_object(ForeignObject* object, const std::string& name, ForeignKind kind)
{
    object->name = name;
    object->native = nullptr;
    bool has_text = kind == ForeignKind::kUsual || kind == ForeignKind::kReadOnly;
    object->text = has_text ? "etranger" : "";
    HANDLE handle = nullptr;
    switch (kind) {
    case ForeignKind::kUsual:
        // The 100 bytes take up one whole page, 4096 bytes on x86, well short of the 32767 that
        // the full-size kinds ask for.
        handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100,
                                    name.c_str());
        break;
    case ForeignKind::kOtherType:
        handle = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
        break;
    case ForeignKind::kReserved:
        handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_RESERVE,
                                    0, 32767, name.c_str());
        break;
    case ForeignKind::kReadOnly:
        handle = read_only_mapping(name);
        break;
    case ForeignKind::kImage:
        handle = image_mapping(name);
        break;
    default:
        return false;
    }
    if (handle == nullptr)
        return false;
    // Creating under a name in use by the same type of object succeeds and returns a handle to the
    // existing one, which needn't have the size or access wanted here; it is let go and left
    // untouched.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        return false;
    }
    char* view = nullptr;
    if (kind != ForeignKind::kOtherType && kind != ForeignKind::kImage) {
        // Length 0 maps the whole object. An event has no view, and the image mapping is
        // read-only, so neither gets this far. Reserved pages can be mapped, but touching them
        // before they are committed would fault, hence no text for them.
        view = static_cast<char*>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, 0));
        if (view == nullptr) {
            CloseHandle(handle);
            return false;
        }
        if (has_text)
            std::strcpy(view, "etranger");
    }
    object->native = new WinForeign{handle, view, has_text};
    return true;
}

std::string foreign_object_text(const ForeignObject& object)
{
    WinForeign* foreign = static_cast<WinForeign*>(object.native);
    if (foreign == nullptr || !foreign->readable)
        return "";
    // The bound of 100 is the smallest size asked for above, so the scan stays inside the view
    // even if no zero byte is left. New pages are zeroed, so an untouched object yields the 8
    // letters of "etranger".
    return std::string(foreign->view, strnlen(foreign->view, 100));
}

void remove_foreign_object(ForeignObject* object)
{
    WinForeign* foreign = static_cast<WinForeign*>(object->native);
    if (foreign == nullptr)
        return;
    // The view holds the mapping as the handle does, so both must go; it is null for events and
    // images.
    if (foreign->view != nullptr)
        UnmapViewOfFile(foreign->view);
    CloseHandle(foreign->handle);
    delete foreign;
    object->native = nullptr;
}

#endif
