// The exchange lock's queue on Windows: the handles open to its mutex, as
// NtQueryObject counts them.
#include "exchange_lock.h"
#include "exchange_queue.h"

#include <windows.h>

namespace {

// Information class 0 of NtQueryObject fills this layout. The call is passed its size and refuses
// a wrong one, so the reserved fields must stay even though only handle_count is read.
struct ObjectBasicInformation {
    ULONG attributes;
    ACCESS_MASK granted_access;
    ULONG handle_count;
    ULONG pointer_count;
    ULONG reserved[10];
};
typedef LONG(WINAPI* QueryObject)(HANDLE, int, void*, ULONG, ULONG*);

}  // namespace

int asks_in_line(const std::string& name)
{
    std::string path = name + kExchangeLockSuffix;
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, path.c_str());
    // No object under the name means that no process has the mutex open, so the line is empty. Any
    // other error, such as refused access, leaves the count unknown.
    if (mutex == nullptr)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
    QueryObject query = reinterpret_cast<QueryObject>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    ObjectBasicInformation information = {};
    bool known = query != nullptr &&
                 query(mutex, 0, &information, sizeof information, nullptr) >= 0;
    CloseHandle(mutex);
    // The count was read while this call's own handle was open, so that one is taken off: with one
    // ask holding and one waiting, 3 handles give 2.
    return known ? static_cast<int>(information.handle_count) - 1 : -1;
}

// The attribute that ignores Ctrl+C goes to the children made while it is
// set.
ChildProcess start_ignoring_interrupt(const std::string& path,
                                      const std::vector<std::string>& args,
                                      const StartOptions& options)
{
    // The attribute applies to this whole process, so it is cleared right after the start;
    // otherwise children started later would inherit it too.
    SetConsoleCtrlHandler(nullptr, TRUE);
    ChildProcess child = start_program(path, args, options);
    SetConsoleCtrlHandler(nullptr, FALSE);
    return child;
}

namespace {

const char kUnusable[] =
    "le verrou d'echange d'ask est inutilisable (acces refuse) : ask echouera\n";

std::string taken_by(const std::string& kind)
{
    return "le nom du verrou d'echange d'ask est pris par " + kind +
           ", qui n'est pas d'ask : ask echouera\n";
}

// An access list without any entry: nobody may open the object, its owner
// aside for its access list.
SECURITY_ATTRIBUTES* nobody_allowed()
{
    // Static because the returned attributes point to the descriptor, and the descriptor to the
    // list: both must outlive this call.
    static SECURITY_DESCRIPTOR descriptor;
    static ACL list;
    static SECURITY_ATTRIBUTES attributes;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    InitializeAcl(&list, sizeof list, ACL_REVISION);
    // The list is present but empty, which refuses everyone; a null list would let everyone in.
    SetSecurityDescriptorDacl(&descriptor, TRUE, &list, FALSE);
    attributes = {sizeof attributes, &descriptor, FALSE};
    return &attributes;
}

DWORD WINAPI take_and_end(void* mutex)
{
    // The thread ends without ReleaseMutex, which is what makes Windows mark the mutex abandoned.
    WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
    return 0;
}

// The mutex, owned by a thread that ended without releasing it.
HANDLE abandoned_mutex(const char* path)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, path);
    if (mutex == nullptr)
        return nullptr;
    HANDLE thread = CreateThread(nullptr, 0, take_and_end, mutex, 0, nullptr);
    if (thread == nullptr) {
        CloseHandle(mutex);
        return nullptr;
    }
    // Once the thread has ended, the mutex is certain to be abandoned; the handle returned keeps
    // it in existence.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return mutex;
}

}  // namespace

std::vector<LockOccupant> lock_occupants()
{
    // The order must match the case numbers in occupy_exchange_lock, since tests pass the index
    // alone.
    return {{"MutexNobodyMayOpen", kUnusable},
            {"Event", taken_by("un evenement")},
            {"Mapping", taken_by("une projection de fichier")},
            {"Semaphore", taken_by("un semaphore")},
            {"MutexOpenOwnedByNobody", ""},
            {"MutexAbandoned", ""}};
}

void* occupy_exchange_lock(const std::string& name, size_t index)
{
    std::string path = name + kExchangeLockSuffix;
    const char* p = path.c_str();
    switch (index) {
    case 0:
        return CreateMutexA(nobody_allowed(), FALSE, p);
    case 1:
        return CreateEventA(nullptr, TRUE, FALSE, p);
    case 2:
        return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, p);
    case 3:
        return CreateSemaphoreA(nullptr, 1, 1, p);
    case 4:
        return CreateMutexA(nullptr, FALSE, p);
    case 5:
        return abandoned_mutex(p);
    default:
        return nullptr;
    }
}

void vacate_exchange_lock(void* occupation)
{
    // A named object goes away with its last handle, which frees the name again unless another
    // process still has it open.
    CloseHandle(static_cast<HANDLE>(occupation));
}
