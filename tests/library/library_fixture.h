// The fixture of the library tests: the library freshly loaded for each
// test, the peer process that shows what another process sees, and mailbox
// names of the test's own.
#ifndef VESKO_TEST_LIBRARY_FIXTURE_H
#define VESKO_TEST_LIBRARY_FIXTURE_H

#include "mailbox.h"
#include "process.h"
#include "vesko_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// count bytes of slot's mailbox as the library reads them.
inline std::string library_read(const VeskoSlot& slot, int count)
{
    std::vector<char> buffer(count > 0 ? count : 1, '@');
    slot.get(buffer.data(), count);
    return std::string(buffer.data(), count > 0 ? count : 0);
}

inline std::string zeros(size_t count)
{
    return std::string(count, '\0');
}

inline std::string text_then_zeros(const std::string& text, size_t count)
{
    return text + zeros(count - text.size());
}

// What another process sees: the first count bytes of the mailbox name,
// through the mailbox_peer helper. Empty when the peer failed.
inline std::string peer_read(const std::string& name, int count)
{
    ProcessResult result =
        run_program(test_program_path("mailbox_peer"), {"read", name, std::to_string(count)});
    std::string bytes;
    if (result.exit_code != 0)
        return bytes;
    for (size_t i = 0; i + 1 < result.out.size(); i += 2)
        bytes += static_cast<char>(std::strtol(result.out.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// A mailbox name that no other test, nor another run of this one, uses.
inline std::string own_name(const char* suffix)
{
    static const long long stamp =
        std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007LL;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vesko-lib-") + std::to_string(stamp) + "-" + test->name();
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name + "-" + suffix;
}

class LibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(load_vesko(&vesko_, &error)) << vesko_library_path() << ": " << error;
    }
    void TearDown() override { unload(); }

    void unload() { unload_vesko(&vesko_); }
    const VeskoSlot& slot1() const { return vesko_.slots[0]; }
    const VeskoSlot& slot2() const { return vesko_.slots[1]; }

    LoadedVesko vesko_;
};

// The same tests for slot 1 and slot 2: the parameter is the slot's index.
class LibrarySlotTest : public LibraryTest, public testing::WithParamInterface<int> {
protected:
    const VeskoSlot& slot() const { return vesko_.slots[GetParam()]; }
    const VeskoSlot& other_slot() const { return vesko_.slots[1 - GetParam()]; }
};

inline std::string slot_name(const testing::TestParamInfo<int>& info)
{
    return info.param == 0 ? "Slot1" : "Slot2";
}

#endif
