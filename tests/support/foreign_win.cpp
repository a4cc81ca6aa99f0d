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

}  // namespace

std::vector<ForeignKind> foreign_kinds()
{
    return {ForeignKind::kUsual, ForeignKind::kOtherType, ForeignKind::kReserved};
}

const char* foreign_kind_name(ForeignKind kind)
{
    switch (kind) {
    case ForeignKind::kUsual: return "TooSmall";
    case ForeignKind::kOtherType: return "Event";
    case ForeignKind::kReserved: return "Reserved";
    default: return "Unknown";
    }
}

LookRefusal foreign_refusal(ForeignKind kind)
{
    switch (kind) {
    case ForeignKind::kUsual:
    case ForeignKind::kReserved: return LookRefusal::kWrongSize;
    case ForeignKind::kOtherType: return LookRefusal::kOtherType;
    default: return LookRefusal::kNone;
    }
}

bool make_foreign_object(ForeignObject* object, const std::string& name, ForeignKind kind)
{
    object->name = name;
    object->native = nullptr;
    object->text = kind == ForeignKind::kUsual ? "etranger" : "";
    HANDLE handle = nullptr;
    switch (kind) {
    case ForeignKind::kUsual:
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
    default:
        return false;
    }
    if (handle == nullptr)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        return false;
    }
    char* view = nullptr;
    if (kind != ForeignKind::kOtherType) {
        view = static_cast<char*>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, 0));
        if (view == nullptr) {
            CloseHandle(handle);
            return false;
        }
        if (kind == ForeignKind::kUsual)
            std::strcpy(view, "etranger");
    }
    object->native = new WinForeign{handle, view, kind == ForeignKind::kUsual};
    return true;
}

std::string foreign_object_text(const ForeignObject& object)
{
    WinForeign* foreign = static_cast<WinForeign*>(object.native);
    if (foreign == nullptr || !foreign->readable)
        return "";
    return std::string(foreign->view, strnlen(foreign->view, 100));
}

void remove_foreign_object(ForeignObject* object)
{
    WinForeign* foreign = static_cast<WinForeign*>(object->native);
    if (foreign == nullptr)
        return;
    if (foreign->view != nullptr)
        UnmapViewOfFile(foreign->view);
    CloseHandle(foreign->handle);
    delete foreign;
    object->native = nullptr;
}

#endif
