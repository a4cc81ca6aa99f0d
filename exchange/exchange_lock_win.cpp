// ask's exchange lock on Windows: the named mutex "<mailbox name>:exchange"
// (exchange_lock.h), in the session's namespace like the mapping itself.
//
// An ask waits for it in one WaitForMultipleObjects on the mutex and the
// stop event of stop.h, bounded by its deadline: a wait that ends
// leaves the mutex's queue of waiters, and a new one joins it at the back,
// so the wait never ends before its time only to start again.
//
// The mutex is opened asking only for what an ask does with it
// (kMutexAccess), and made with an access list that grants that to the
// user's own account alone. The default list of an elevated process would
// grant it to the administrators only, and every ask that is not elevated
// would then fail.
#ifdef _WIN32

#include "clock.h"
#include "exchange_lock.h"
#include "stop.h"

#include <windows.h>

#include <cstring>

// What an ask does with the mutex: wait for it, release it, and (for
// peekbox) ask whether somebody owns it, which MUTEX_MODIFY_STATE allows.
static const DWORD kMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// What the user's account may do with a mutex of an ask's making: the above,
// and read its access list.
static const DWORD kGrantedAccess = kMutexAccess | READ_CONTROL;

// The longest single wait; a longer timeout (-t allows years) waits again.
static const DWORD kLongestWaitMs = 0x7fffffff;

// The mutex's name; false when it would be too long for an object name.
static bool mutex_name(const char* name, char* out, size_t size)
{
    size_t length = std::strlen(name);
    if (length == 0 || length + sizeof kExchangeLockSuffix > size)
        return false;
    std::memcpy(out, name, length);
    std::memcpy(out + length, kExchangeLockSuffix, sizeof kExchangeLockSuffix);
    return true;
}

// A call of advapi32.dll, found at run time, so that the programs import
// KERNEL32.dll and msvcrt.dll alone. advapi32 is one of the system's known
// DLLs, which the loader takes from the system's folder only.
template <typename Call>
static Call advapi32_call(HMODULE advapi32, const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(advapi32, name)));
}

// The access list of a new mutex: kGrantedAccess for the account of this
// process's token. Null, for the system's default list, when one can't be
// made.
static SECURITY_ATTRIBUTES* user_only_attributes()
{
    static SECURITY_ATTRIBUTES attributes;
    static SECURITY_DESCRIPTOR descriptor;
    // A TOKEN_USER and its SID (68 bytes at most), and the list of one
    // entry, aligned as the system wants them.
    static DWORD token_user[64];
    static DWORD list[64];

    HMODULE advapi32 = LoadLibraryA("advapi32.dll");
    if (advapi32 == nullptr)
        return nullptr;
    auto open_token = advapi32_call<decltype(&OpenProcessToken)>(advapi32, "OpenProcessToken");
    auto token_information =
        advapi32_call<decltype(&GetTokenInformation)>(advapi32, "GetTokenInformation");
    auto initialize_descriptor = advapi32_call<decltype(&InitializeSecurityDescriptor)>(
        advapi32, "InitializeSecurityDescriptor");
    auto set_list =
        advapi32_call<decltype(&SetSecurityDescriptorDacl)>(advapi32, "SetSecurityDescriptorDacl");
    auto initialize_list = advapi32_call<decltype(&InitializeAcl)>(advapi32, "InitializeAcl");
    auto allow = advapi32_call<decltype(&AddAccessAllowedAce)>(advapi32, "AddAccessAllowedAce");
    if (open_token == nullptr || token_information == nullptr ||
        initialize_descriptor == nullptr || set_list == nullptr || initialize_list == nullptr ||
        allow == nullptr)
        return nullptr;

    HANDLE token;
    if (!open_token(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD length = 0;
    BOOL known = token_information(token, TokenUser, token_user, sizeof token_user, &length);
    CloseHandle(token);
    PACL acl = reinterpret_cast<PACL>(list);
    PSID user = reinterpret_cast<TOKEN_USER*>(token_user)->User.Sid;
    if (!known || !initialize_list(acl, sizeof list, ACL_REVISION) ||
        !allow(acl, ACL_REVISION, kGrantedAccess, user) ||
        !initialize_descriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !set_list(&descriptor, TRUE, acl, FALSE))
        return nullptr;
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    return &attributes;
}

LockResult exchange_lock_take(ExchangeLock* lock, const char* name, long long deadline,
                              bool (*stop_requested)())
{
    char path[MAX_PATH];
    if (!mutex_name(name, path, sizeof path))
        return LockResult::kFailed;
    // Opens the existing mutex or makes it; another object under the name
    // (ERROR_INVALID_HANDLE) or an access list that refuses this process
    // (ERROR_ACCESS_DENIED) refuses it.
    // The access list is made only for a new mutex: the asks that come while
    // one waits or holds it find it there.
    HANDLE mutex = OpenMutexA(kMutexAccess, FALSE, path);
    if (mutex == nullptr && GetLastError() == ERROR_FILE_NOT_FOUND)
        mutex = CreateMutexExA(user_only_attributes(), path, 0, kMutexAccess);
    if (mutex == nullptr)
        return LockResult::kFailed;
    HANDLE waited_for[2] = {mutex, static_cast<HANDLE>(stop_event())};
    DWORD count = waited_for[1] != nullptr ? 2 : 1;
    for (;;) {
        long long left = deadline - monotonic_ms();
        DWORD wait = left <= 0 ? 0 : left < kLongestWaitMs ? static_cast<DWORD>(left)
                                                            : kLongestWaitMs;
        // The mutex comes first: when it is free, it is taken even if a stop
        // was requested meanwhile, as a free lock is taken past the deadline.
        DWORD waited = WaitForMultipleObjects(count, waited_for, FALSE, wait);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED_0) {
            lock->mutex = mutex;
            return LockResult::kTaken;
        }
        LockResult failed = LockResult::kFailed;
        if (waited == WAIT_OBJECT_0 + 1 || waited == WAIT_TIMEOUT) {
            if (stop_requested())
                failed = LockResult::kStopped;
            else if (monotonic_ms() >= deadline)
                failed = LockResult::kTimedOut;
            else {
                // A stop that this caller does not count: the event stays
                // set, so the wait goes on without it.
                if (waited == WAIT_OBJECT_0 + 1)
                    count = 1;
                continue;
            }
        }
        CloseHandle(mutex);
        return failed;
    }
}

bool exchange_lock_covers(const ExchangeLock*, const char*)
{
    return true;
}

void exchange_lock_release(ExchangeLock* lock)
{
    if (lock->mutex != nullptr) {
        ReleaseMutex(lock->mutex);
        CloseHandle(lock->mutex);
    }
    lock->mutex = nullptr;
}

// ntdll's NtQueryMutant, which tells whether a mutex is owned without taking
// it, found at run time as the programs import it from nowhere.
struct MutantBasicInformation {
    LONG current_count;  // 1 when free, 0 or less when owned
    BOOLEAN owned_by_caller;
    BOOLEAN abandoned;
};
typedef LONG(WINAPI* QueryMutant)(HANDLE, int, MutantBasicInformation*, ULONG, ULONG*);

// Whether the mutex is owned: 1 yes, 0 no, -1 unknown.
static int mutex_owned(HANDLE mutex)
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    QueryMutant query = ntdll == nullptr ? nullptr
                                         : reinterpret_cast<QueryMutant>(reinterpret_cast<void (*)()>(
                                               GetProcAddress(ntdll, "NtQueryMutant")));
    MutantBasicInformation information = {};
    if (query == nullptr || query(mutex, 0, &information, sizeof information, nullptr) < 0)
        return -1;
    return information.current_count <= 0 ? 1 : 0;
}

// An object of another type under the mutex's name: which one. An open that
// meets another type fails with ERROR_INVALID_HANDLE; one refused by the
// object's access list has met its type.
static ForeignLockKind foreign_kind(const char* path)
{
    struct Probe {
        ForeignLockKind kind;
        HANDLE (*open)(const char*);
    };
    static const Probe probes[] = {
        {ForeignLockKind::kEvent, [](const char* p) { return OpenEventA(SYNCHRONIZE, FALSE, p); }},
        {ForeignLockKind::kMapping,
         [](const char* p) { return OpenFileMappingA(FILE_MAP_READ, FALSE, p); }},
        {ForeignLockKind::kSemaphore,
         [](const char* p) { return OpenSemaphoreA(SYNCHRONIZE, FALSE, p); }},
        {ForeignLockKind::kTimer,
         [](const char* p) { return OpenWaitableTimerA(SYNCHRONIZE, FALSE, p); }},
    };
    for (const Probe& probe : probes) {
        HANDLE object = probe.open(path);
        if (object != nullptr) {
            CloseHandle(object);
            return probe.kind;
        }
        if (GetLastError() == ERROR_ACCESS_DENIED)
            return probe.kind;
    }
    return ForeignLockKind::kOther;
}

// OpenMutexA only opens, with an ask's own access: the mutex exists while
// some ask has a handle to it, which it keeps from before its wait until its
// exchange is over; it is owned only while one holds the lock.
ExchangeState exchange_state(const char* name, ExchangeLockHolder* holder)
{
    char path[MAX_PATH];
    if (!mutex_name(name, path, sizeof path))
        return ExchangeState::kUnknown;
    HANDLE mutex = OpenMutexA(kMutexAccess, FALSE, path);
    if (mutex != nullptr) {
        int owned = mutex_owned(mutex);
        CloseHandle(mutex);
        return owned < 0 ? ExchangeState::kUnknown
               : owned   ? ExchangeState::kInProgress
                         : ExchangeState::kNone;
    }
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        return ExchangeState::kNone;
    case ERROR_ACCESS_DENIED:
        return ExchangeState::kUnusable;
    case ERROR_INVALID_HANDLE:
        if (holder != nullptr)
            holder->kind = foreign_kind(path);
        return ExchangeState::kForeign;
    default:
        return ExchangeState::kUnknown;
    }
}

#endif
