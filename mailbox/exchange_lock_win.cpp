// ask's exchange lock on Windows: the named mutex "<mailbox name>:exchange"
// (exchange_lock.h), in the session's namespace like the mapping itself.
#ifdef _WIN32

#include "exchange_lock.h"

#include <windows.h>

#include <cstring>

// The longest single wait, so that the deadline and a stop request are seen
// in time.
static const DWORD kWaitSliceMs = 20;

long long exchange_clock_ms()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<long long>(now.QuadPart / frequency.QuadPart * 1000 +
                                  now.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
}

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

LockResult exchange_lock_take(ExchangeLock* lock, const char* name, long long deadline,
                              bool (*stop_requested)())
{
    char path[MAX_PATH];
    if (!mutex_name(name, path, sizeof path))
        return LockResult::kFailed;
    // Creates the mutex or opens the existing one; another object under the
    // name (ERROR_INVALID_HANDLE) refuses it.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, path);
    if (mutex == nullptr)
        return LockResult::kFailed;
    for (;;) {
        long long left = deadline - exchange_clock_ms();
        DWORD slice = left <= 0 ? 0 : left < kWaitSliceMs ? static_cast<DWORD>(left) : kWaitSliceMs;
        DWORD waited = WaitForSingleObject(mutex, slice);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            lock->mutex = mutex;
            return LockResult::kTaken;
        }
        LockResult failed = LockResult::kFailed;
        if (waited == WAIT_TIMEOUT) {
            if (stop_requested())
                failed = LockResult::kStopped;
            else if (exchange_clock_ms() >= deadline)
                failed = LockResult::kTimedOut;
            else
                continue;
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

// OpenMutexA only opens: the mutex exists while some ask has a handle to
// it, which it keeps from before its wait until its exchange is over.
ExchangeState exchange_state(const char* name)
{
    char path[MAX_PATH];
    if (!mutex_name(name, path, sizeof path))
        return ExchangeState::kUnknown;
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, path);
    if (mutex != nullptr) {
        CloseHandle(mutex);
        return ExchangeState::kInProgress;
    }
    return GetLastError() == ERROR_FILE_NOT_FOUND ? ExchangeState::kNone : ExchangeState::kUnknown;
}

#endif
