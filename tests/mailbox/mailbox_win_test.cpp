// Windows: mappings of the same name made by other programs.
#include "mailbox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

struct RawMapping {
    HANDLE handle = nullptr;
    char* view = nullptr;
};

RawMapping create_mapping(const char* name, DWORD size, DWORD kind = 0)
{
    RawMapping mapping;
    mapping.handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | kind, 0,
                                        size, name);
    if (mapping.handle != nullptr)
        mapping.view = static_cast<char*>(MapViewOfFile(mapping.handle, FILE_MAP_WRITE, 0, 0, 0));
    return mapping;
}

void release(RawMapping* mapping)
{
    UnmapViewOfFile(mapping->view);
    CloseHandle(mapping->handle);
}

// The open fails and leaves the mailbox closed, so that a write does nothing.
void expect_refused(const std::string& name)
{
    Mailbox box;
    EXPECT_FALSE(mailbox_open(&box, name.c_str())) << name;
    EXPECT_EQ(box.handle, nullptr) << name;
    EXPECT_EQ(box.view, nullptr) << name;
    mailbox_write(&box, "x");
}

TEST(MailboxWindows, SmallerMappingIsRefusedWhateverItsSize)
{
    // One page, and a size just a page short of the region.
    for (DWORD size : {DWORD(100), DWORD(4096), DWORD(28672)}) {
        std::string name = "vesko-test-small-" + std::to_string(size);
        RawMapping small = create_mapping(name.c_str(), size);
        ASSERT_NE(small.view, nullptr);
        std::strcpy(small.view, "petit");

        expect_refused(name);
        EXPECT_STREQ(small.view, "petit");
        release(&small);
    }
}

// Sizes short of the region but within its last page: the view is rounded
// up to whole pages, so the whole region can be read and written.
TEST(MailboxWindows, MappingThatCoversTheRegionInWholePagesIsUsed)
{
    for (DWORD size : {DWORD(28673), DWORD(32766)}) {
        std::string name = "vesko-test-pages-" + std::to_string(size);
        RawMapping mapping = create_mapping(name.c_str(), size);
        ASSERT_NE(mapping.view, nullptr);
        std::strcpy(mapping.view, "pages");

        Mailbox box;
        ASSERT_TRUE(mailbox_open(&box, name.c_str())) << size;
        EXPECT_STREQ(box.view, "pages");
        std::string full(kMailboxSize + 10, 'p');
        mailbox_write(&box, full.c_str());
        EXPECT_EQ(mapping.view[kMailboxSize - 1], 'p') << size;
        mailbox_close(&box);
        release(&mapping);
    }
}

// A full-size mapping created with SEC_RESERVE has only reserved pages until
// its creator commits them, and touching those is an access violation on
// Windows. Committing its first pages does not make it usable. (Wine lets
// such writes through, but reports the pages as reserved all the same.)
TEST(MailboxWindows, ReservedMappingIsRefused)
{
    for (SIZE_T committed : {SIZE_T(0), SIZE_T(4096), SIZE_T(28672)}) {
        std::string name = "vesko-test-reserved-" + std::to_string(committed);
        RawMapping reserved = create_mapping(name.c_str(), kMailboxSize, SEC_RESERVE);
        ASSERT_NE(reserved.view, nullptr) << committed;
        if (committed > 0) {
            ASSERT_NE(VirtualAlloc(reserved.view, committed, MEM_COMMIT, PAGE_READWRITE), nullptr)
                << committed;
            std::strcpy(reserved.view, "reserve");
        }

        expect_refused(name);
        if (committed > 0) {
            EXPECT_STREQ(reserved.view, "reserve") << committed;
        }
        release(&reserved);
    }
}

TEST(MailboxWindows, LargerMappingIsUsedAsItIs)
{
    RawMapping large = create_mapping("vesko-test-large", 65536);
    ASSERT_NE(large.view, nullptr);
    std::strcpy(large.view, "grand");
    large.view[40000] = 'k';

    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, "vesko-test-large"));
    EXPECT_STREQ(box.view, "grand");
    mailbox_write(&box, "ok");
    EXPECT_STREQ(large.view, "ok");
    EXPECT_EQ(large.view[kMailboxSize - 1], '\0');
    EXPECT_EQ(large.view[40000], 'k') << "wrote past the region";
    mailbox_close(&box);
    release(&large);
}

TEST(MailboxWindows, LookOpensOnlyAnExistingMapping)
{
    EXPECT_EQ(mailbox_look("vesko-test-look-absent", nullptr).state, LookState::kNobody);
    HANDLE after = OpenFileMappingA(FILE_MAP_READ, FALSE, "vesko-test-look-absent");
    EXPECT_EQ(after, nullptr) << "the look created the mapping";
    if (after != nullptr)
        CloseHandle(after);
    EXPECT_EQ(mailbox_look("", nullptr).state, LookState::kBadName);
}

TEST(MailboxWindows, LookRefusesPagesThatAreNotCommitted)
{
    // Reserved, not committed: reading the view would fault.
    HANDLE reserved = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr,
                                         PAGE_READWRITE | SEC_RESERVE, 0, kMailboxSize,
                                         "vesko-test-look-reserved");
    ASSERT_NE(reserved, nullptr);
    MailboxLook look = mailbox_look("vesko-test-look-reserved", nullptr);
    CloseHandle(reserved);
    EXPECT_EQ(look.state, LookState::kRefused);
    EXPECT_EQ(look.refusal, LookRefusal::kWrongSize);
}

}  // namespace
