// The fixture of the library tests: the library freshly loaded for each
// test, and mailbox names of the test's own.
#ifndef VESKO_TEST_LIBRARY_FIXTURE_H
#define VESKO_TEST_LIBRARY_FIXTURE_H

#include "bytes.h"
#include "loader.h"
#include "mailbox.h"
#include "process.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// count bytes of slot's mailbox as the library reads them.
inline std::string library_read(const VeskoSlot& slot, int count)
{
    std::vector<char> buffer(count > 0 ? count : 1, '@');
    slot.get(buffer.data(), count);
    return std::string(buffer.data(), count > 0 ? count : 0);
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
