// The mailbox rules, the same on every platform: sharing by name, a fresh
// region once nobody holds it, and the bounded copies of write and read.
#include "bytes.h"
#include "foreign.h"
#include "mailbox.h"
#include "process.h"
#include "vesko_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool all_zero(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (bytes[i] != '\0')
            return false;
    return true;
}

TEST(MailboxRegion, FirstOpenSeesZeroBytes)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, unique_name("test").c_str()));
    char snapshot[19];
    std::memset(snapshot, 'x', sizeof snapshot);
    mailbox_read(&box, snapshot, sizeof snapshot);
    EXPECT_TRUE(all_zero(snapshot, sizeof snapshot));
    EXPECT_TRUE(all_zero(box.view, kMailboxSize));
    mailbox_close(&box);
    EXPECT_FALSE(mailbox_is_open(&box));
}

TEST(MailboxRegion, SecondProcessSeesTheSameBytes)
{
    std::string name = unique_name("test");
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    mailbox_write(&box, "bonjour");
    ProcessResult seen = run_program(mailbox_peer_path(), {"read", name, "9"});
    EXPECT_EQ(seen.exit_code, 0);
    EXPECT_EQ(seen.out, hex(std::string("bonjour\0\0", 9)));

    // The other way round: a text written by another process stays while
    // this one holds the mailbox.
    ASSERT_EQ(run_program(mailbox_peer_path(), {"write", name, "salut"}).exit_code, 0);
    EXPECT_EQ(std::string(box.view), "salut");
    mailbox_close(&box);
}

TEST(MailboxRegion, AttachLeavesTheHoldersTextUntouched)
{
    std::string name = unique_name("test");
    ChildProcess holder = start_program(mailbox_peer_path(), {"hold", name, "3000", "garde"});
    ASSERT_TRUE(wait_for_output(holder, "ready", 20000));
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    EXPECT_EQ(std::string(box.view), "garde");
    mailbox_close(&box);
    kill_program(&holder);
    // The killed holder was the last one: an open and a close take away
    // what it left behind.
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    mailbox_close(&box);
}

TEST(MailboxRegion, FreshAgainAfterTheLastHolderCloses)
{
    std::string name = unique_name("test");
    // A writer that closes before anybody else opens leaves nothing behind.
    ASSERT_EQ(run_program(mailbox_peer_path(), {"write", name, "perdu"}).exit_code, 0);
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    EXPECT_TRUE(all_zero(box.view, kMailboxSize));
    mailbox_write(&box, "encore");
    mailbox_close(&box);

    ProcessResult seen = run_program(mailbox_peer_path(), {"read", name, "6"});
    EXPECT_EQ(seen.out, hex(std::string(6, '\0')));
}

TEST(MailboxRegion, FreshAgainAfterTheLastHolderIsKilled)
{
    std::string name = unique_name("test");
    ChildProcess holder = start_program(mailbox_peer_path(), {"hold", name, "60000", "reste"});
    ASSERT_TRUE(wait_for_output(holder, "ready", 20000));
    kill_program(&holder);

    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    EXPECT_TRUE(all_zero(box.view, kMailboxSize));
    mailbox_close(&box);
}

TEST(MailboxRegion, KilledHolderLeavesTheOtherHoldersText)
{
    std::string name = unique_name("test");
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    ChildProcess holder = start_program(mailbox_peer_path(), {"hold", name, "60000", "survit"});
    ASSERT_TRUE(wait_for_output(holder, "ready", 20000));
    kill_program(&holder);
    EXPECT_EQ(std::string(box.view), "survit");

    Mailbox again;
    ASSERT_TRUE(mailbox_open(&again, name.c_str()));
    EXPECT_EQ(std::string(again.view), "survit");
    mailbox_close(&again);
    mailbox_close(&box);
}

TEST(MailboxRegion, TwoRecordsOfOneProcessHoldSeparately)
{
    std::string name = unique_name("test");
    Mailbox first, second;
    ASSERT_TRUE(mailbox_open(&first, name.c_str()));
    ASSERT_TRUE(mailbox_open(&second, name.c_str()));
    mailbox_write(&first, "un");
    EXPECT_EQ(std::string(second.view), "un");

    // Closing one record must not end the hold of the other.
    mailbox_close(&second);
    ProcessResult seen = run_program(mailbox_peer_path(), {"read", name, "3"});
    EXPECT_EQ(seen.out, hex(std::string("un\0", 3)));
    mailbox_close(&first);
}

TEST(MailboxWrite, ShorterTextLeavesNothingOfTheLongerOne)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, unique_name("test").c_str()));
    mailbox_write(&box, "abcdef");
    mailbox_write(&box, "xyz");
    EXPECT_EQ(region(box), std::string("xyz") + std::string(kMailboxSize - 3, '\0'));
    mailbox_write(&box, "");
    EXPECT_TRUE(all_zero(box.view, kMailboxSize));
    mailbox_close(&box);
}

TEST(MailboxWrite, TextOfTheRegionsSizeOrMoreFillsItWithoutTerminator)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, unique_name("test").c_str()));
    for (size_t length : {size_t(kMailboxSize), size_t(kMailboxSize) + 1, size_t(100000)}) {
        std::string text(length, 'a');
        text[kMailboxSize - 1] = 'z';
        mailbox_write(&box, text.c_str());
        EXPECT_EQ(region(box), text.substr(0, kMailboxSize)) << length;
    }
    std::string just_below(kMailboxSize - 1, 'b');
    mailbox_write(&box, just_below.c_str());
    EXPECT_EQ(region(box), just_below + '\0');
    mailbox_close(&box);
}

struct ReadCase {
    const char* text;
    int count;
    std::string expected;  // exactly count bytes
};

class MailboxRead : public testing::TestWithParam<ReadCase> {};

TEST_P(MailboxRead, WritesExactlyCountBytes)
{
    const ReadCase& c = GetParam();
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, unique_name("test").c_str()));
    mailbox_write(&box, c.text);
    std::vector<char> buffer(c.count + 16, '#');
    mailbox_read(&box, buffer.data(), c.count);
    EXPECT_EQ(std::string(buffer.data(), c.count), c.expected);
    EXPECT_EQ(std::string(buffer.data() + c.count, 16), std::string(16, '#'))
        << "read past its count";
    mailbox_close(&box);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MailboxRead,
    testing::Values(ReadCase{"abcde", 19, std::string("abcde") + std::string(14, '\0')},
                    ReadCase{"abcde", 5, "abcde"},
                    ReadCase{"abcde", 3, "abc"},
                    ReadCase{"abcde", 0, ""},
                    ReadCase{"", 4, std::string(4, '\0')},
                    ReadCase{"abcde", kMailboxSize + 100,
                             std::string("abcde") + std::string(kMailboxSize + 95, '\0')}));

TEST(MailboxRead, CountBeyondTheRegionStopsAtTheRegion)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, unique_name("test").c_str()));
    std::string full(kMailboxSize, 'q');
    mailbox_write(&box, full.c_str());
    std::vector<char> buffer(kMailboxSize + 500, '#');
    mailbox_read(&box, buffer.data(), kMailboxSize + 500);
    EXPECT_EQ(std::string(buffer.data(), kMailboxSize), full);
    EXPECT_TRUE(all_zero(buffer.data() + kMailboxSize, 500));
    mailbox_close(&box);
}

TEST(MailboxRead, NegativeCountWritesNothing)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, unique_name("test").c_str()));
    mailbox_write(&box, "abc");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    mailbox_read(&box, buffer, -1);
    mailbox_read(&box, nullptr, 8);
    EXPECT_EQ(std::string(buffer, 8), "########");
    mailbox_close(&box);
}

TEST(MailboxClosed, ReadZeroFillsAndWriteDoesNothing)
{
    Mailbox box;  // never opened
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    mailbox_read(&box, buffer, 20);
    EXPECT_TRUE(all_zero(buffer, 20));
    EXPECT_EQ(std::string(buffer + 20, 12), std::string(12, '#'));
    mailbox_write(&box, "rien");
    mailbox_close(&box);
    mailbox_close(&box);
    EXPECT_FALSE(mailbox_is_open(&box));
}

TEST(MailboxOpen, RefusesANullName)
{
    Mailbox box;
    EXPECT_FALSE(mailbox_open(&box, nullptr));
    EXPECT_FALSE(mailbox_is_open(&box));
    EXPECT_EQ(box.handle, nullptr);
}

TEST(MailboxOpen, RefusesAForeignObjectAndWritesNothing)
{
    std::string name = unique_name("test");
    ForeignObject foreign;
    ASSERT_TRUE(make_foreign_object(&foreign, name));
    Mailbox box;
    EXPECT_FALSE(mailbox_open(&box, name.c_str()));
    EXPECT_EQ(box.handle, nullptr);
    EXPECT_EQ(box.view, nullptr);
    mailbox_write(&box, "intrus");
    EXPECT_EQ(foreign_object_text(foreign), "etranger");
    remove_foreign_object(&foreign);

    // Once the object is gone the name works again.
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    EXPECT_TRUE(all_zero(box.view, kMailboxSize));
    mailbox_close(&box);
}

// The look: what it sees, and what it refuses, without holding anything.
TEST(MailboxLook, HeldMailboxShowsEveryByteOfTheRegion)
{
    std::string name = unique_name("look");
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    // Bytes that no write leaves behind a text: they must show too.
    std::string bytes = std::string("RETURN:1000000005OKabc\0junk\xff", 28);
    std::memcpy(box.view, bytes.data(), bytes.size());
    box.view[kMailboxSize - 1] = 'z';
    std::vector<char> content(kMailboxSize, '#');
    MailboxLook look = mailbox_look(name.c_str(), content.data());
    EXPECT_EQ(look.state, LookState::kHeld);
    EXPECT_EQ(look.refusal, LookRefusal::kNone);
    EXPECT_EQ(std::string(content.data(), kMailboxSize), region(box));
    EXPECT_EQ(mailbox_look(name.c_str(), nullptr).state, LookState::kHeld);
    mailbox_close(&box);
}

TEST(MailboxLook, NobodyHoldsAnAbsentOrAbandonedName)
{
    std::string name = unique_name("look");
    EXPECT_EQ(mailbox_look(name.c_str(), nullptr).state, LookState::kNobody);
    // Held by another process, then left by it.
    ProcessResult held = run_program(mailbox_peer_path(), {"hold", name, "0", "texte"});
    ASSERT_EQ(held.exit_code, 0);
    EXPECT_EQ(mailbox_look(name.c_str(), nullptr).state, LookState::kNobody);
    // Looking kept nothing alive: the next open starts from zeros.
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    EXPECT_TRUE(all_zero(box.view, kMailboxSize));
    mailbox_close(&box);
    EXPECT_EQ(mailbox_look(nullptr, nullptr).state, LookState::kBadName);
}

TEST(MailboxLook, RefusesEveryForeignObjectAndSaysWhy)
{
    for (ForeignKind kind : foreign_kinds()) {
        SCOPED_TRACE(foreign_kind_name(kind));
        std::string name = unique_name("look");
        ForeignObject foreign;
        if (!make_foreign_object(&foreign, name, kind)) {
            say_left_out(kind);
            continue;
        }
        std::vector<char> content(kMailboxSize, '#');
        MailboxLook look = mailbox_look(name.c_str(), content.data());
        std::string after = foreign_object_text(foreign);
        remove_foreign_object(&foreign);
        EXPECT_EQ(look.state, LookState::kRefused);
        EXPECT_EQ(look.refusal, foreign_refusal(kind));
        EXPECT_EQ(after, foreign.text);
        EXPECT_EQ(std::string(content.data(), 8), "########");
    }
}

}  // namespace
