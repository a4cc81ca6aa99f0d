#ifdef _WIN32

#include "foreign.h"

#include <windows.h>

#include <cstring>

struct WinForeign {
    HANDLE handle;
    char* view;
};

bool make_foreign_object(ForeignObject* object, const std::string& name)
{
    object->name = name;
    HANDLE handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100,
                                       name.c_str());
    if (handle == nullptr)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        return false;
    }
    char* view = static_cast<char*>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, 0));
    if (view == nullptr) {
        CloseHandle(handle);
        return false;
    }
    std::strcpy(view, "etranger");
    object->native = new WinForeign{handle, view};
    return true;
}

std::string foreign_object_text(const ForeignObject& object)
{
    WinForeign* foreign = static_cast<WinForeign*>(object.native);
    return foreign ? std::string(foreign->view, strnlen(foreign->view, 100)) : std::string();
}

void remove_foreign_object(ForeignObject* object)
{
    WinForeign* foreign = static_cast<WinForeign*>(object->native);
    if (foreign == nullptr)
        return;
    UnmapViewOfFile(foreign->view);
    CloseHandle(foreign->handle);
    delete foreign;
    object->native = nullptr;
}

#endif
