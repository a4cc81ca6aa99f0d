// The exchange lock's mutex on Windows: the access list an ask gives it.
#include "bytes.h"
#include "exchange_lock.h"
#include "mailbox.h"
#include "process.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <string>

namespace {

// This process's account.
std::string user_sid()
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "";
    DWORD buffer[64];
    DWORD length = 0;
    BOOL known = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length);
    CloseHandle(token);
    if (!known)
        return "";
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    return std::string(static_cast<const char*>(sid), GetLengthSid(sid));
}

// The mutex an ask makes grants the user's own account what an ask needs
// (and reading the list), and nobody else anything: an elevated ask's
// mutex stays open to the user's asks that are not elevated.
class AskMutex : public HoldsVesko {};

TEST_F(AskMutex, LetsInTheUsersOwnAccountAlone)
{
    ChildProcess ask = start_program(program_path("ask"), {"-t", "60", "q"});
    std::string request = text_then_zeros("ENVOI:1000000004q|||");
    ASSERT_TRUE(wait_until([&] { return region(box_) == request; }, 30000));
    std::string path = std::string(kMailboxName) + kExchangeLockSuffix;
    HANDLE mutex = OpenMutexA(READ_CONTROL, FALSE, path.c_str());
    ASSERT_NE(mutex, nullptr) << GetLastError();
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD got = GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &list, nullptr, &descriptor);
    CloseHandle(mutex);
    mailbox_write(&box_, "RETURN:1000000004OKok");
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    ASSERT_EQ(got, static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->AceCount, 1);
    ACCESS_ALLOWED_ACE* entry = nullptr;
    ASSERT_TRUE(GetAce(list, 0, reinterpret_cast<void**>(&entry)));
    EXPECT_EQ(entry->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(entry->Mask, static_cast<DWORD>(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL));
    PSID sid = &entry->SidStart;
    EXPECT_EQ(std::string(static_cast<const char*>(sid), GetLengthSid(sid)), user_sid());
    LocalFree(descriptor);
}

}  // namespace
