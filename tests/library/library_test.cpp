// The vesko library as a host sees it: loaded at run time, called only
// through its exports, its mailboxes checked from another process.
#include "library_fixture.h"

#include <climits>

namespace {

// One process's text in a mailbox that this test process holds too.
TEST_P(LibrarySlotTest, WritesWhatAnotherProcessReadsAndReadsBack)
{
    std::string name = unique_name("lib-a");
    slot().open(name.c_str());
    EXPECT_EQ(library_read(slot(), 8), zeros(8)) << "a fresh mailbox is all zeros";
    slot().set("bonjour");
    EXPECT_EQ(peer_read(name, 10), text_then_zeros("bonjour", 10));
    EXPECT_EQ(library_read(slot(), 10), text_then_zeros("bonjour", 10));

    // A shorter text leaves nothing of the longer one behind.
    slot().set("abc");
    EXPECT_EQ(library_read(slot(), kMailboxSize), text_then_zeros("abc", kMailboxSize));
    slot().set("");
    EXPECT_EQ(library_read(slot(), kMailboxSize), zeros(kMailboxSize));
    slot().close();
}

TEST_P(LibrarySlotTest, ReadsWhatAnotherProcessLeft)
{
    std::string name = unique_name("lib-a");
    slot().open(name.c_str());
    ProcessResult peer = run_program(mailbox_peer_path(), {"write", name, "salut"});
    ASSERT_EQ(peer.exit_code, 0) << peer.out << peer.err;
    EXPECT_EQ(library_read(slot(), 6), std::string("salut", 6));
    // A count shorter than the text: no terminator.
    EXPECT_EQ(library_read(slot(), 3), "sal");
    slot().close();
}

// The caller's buffer: exactly count bytes are written, never one more, and
// nothing beyond the region is read.
TEST_P(LibrarySlotTest, WritesExactlyCountBytesBoundedByTheRegion)
{
    std::string name = unique_name("lib-a");
    slot().open(name.c_str());
    // A text longer than the region fills it with no terminator.
    std::string long_text(kMailboxSize + 500, 'x');
    slot().set(long_text.c_str());

    const int canary = 64;
    struct Case {
        int count;
        std::string expected;  // the first count bytes of the buffer
    };
    const Case cases[] = {
        {0, ""},
        {-1, ""},
        {INT_MIN, ""},
        {1, "x"},
        {kMailboxSize, std::string(kMailboxSize, 'x')},
        {kMailboxSize + 1, std::string(kMailboxSize, 'x') + zeros(1)},
        {kMailboxSize + 1000, std::string(kMailboxSize, 'x') + zeros(1000)},
    };
    for (const Case& c : cases) {
        int written = c.count > 0 ? c.count : 0;
        std::vector<char> buffer(written + canary, '@');
        slot().get(buffer.data(), c.count);
        EXPECT_EQ(std::string(buffer.data(), written), c.expected) << "count " << c.count;
        EXPECT_EQ(std::string(buffer.data() + written, canary), std::string(canary, '@'))
            << "count " << c.count;
    }
    EXPECT_EQ(peer_read(name, kMailboxSize), std::string(kMailboxSize, 'x'));
    slot().close();
}

// Never opened, or closed again: reads give zeros, writes and closes do
// nothing, and the mailbox the slot had open is not touched.
void expect_closed(const VeskoSlot& slot)
{
    EXPECT_EQ(library_read(slot, 32), zeros(32));
    slot.set("perdu");
    slot.get(nullptr, 16);
    slot.close();
    EXPECT_EQ(library_read(slot, 32), zeros(32));
}

TEST_P(LibrarySlotTest, ClosedSlotReadsZerosAndIgnoresWrites)
{
    expect_closed(slot());

    std::string name = unique_name("lib-a");
    other_slot().open(name.c_str());
    other_slot().set("garde");
    slot().open(name.c_str());
    EXPECT_EQ(library_read(slot(), 6), std::string("garde", 6));
    slot().close();
    expect_closed(slot());
    EXPECT_EQ(library_read(other_slot(), 6), std::string("garde", 6));
    other_slot().close();
}

TEST_P(LibrarySlotTest, NullArgumentsHaveNoEffect)
{
    std::string name = unique_name("lib-a");
    other_slot().open(name.c_str());
    slot().open(name.c_str());
    slot().set("garde");

    slot().set(nullptr);
    slot().get(nullptr, 16);
    EXPECT_EQ(library_read(slot(), 6), std::string("garde", 6));

    // A null name releases the open mailbox and leaves the slot closed.
    slot().open(nullptr);
    EXPECT_EQ(library_read(slot(), 6), zeros(6));
    slot().set("perdu");
    EXPECT_EQ(library_read(other_slot(), 6), std::string("garde", 6));
    other_slot().close();
}

// Opening an open slot on another name releases the old mailbox: once nobody
// else holds it, another process finds it empty.
TEST_P(LibrarySlotTest, OpenTwiceReleasesTheOldMailbox)
{
    std::string first = unique_name("lib-first");
    std::string second = unique_name("lib-second");
    slot().open(first.c_str());
    slot().set("premier");
    EXPECT_EQ(peer_read(first, 8), text_then_zeros("premier", 8));

    slot().open(second.c_str());
    EXPECT_EQ(library_read(slot(), 8), zeros(8));
    slot().set("second");
    EXPECT_EQ(peer_read(first, 8), zeros(8));
    EXPECT_EQ(peer_read(second, 8), text_then_zeros("second", 8));

    slot().close();
}

// Reopening the name a slot holds keeps the pending text, also when the slot
// is its only holder; opening another name still releases the old mailbox,
// and a failed open releases it too and leaves the slot closed.
TEST_P(LibrarySlotTest, ReopeningTheSameNameKeepsTheText)
{
    std::string name = unique_name("lib-keep");
    slot().open(name.c_str());
    slot().set("ENVOI:1000000008garde|||");
    slot().open(name.c_str());
    EXPECT_EQ(library_read(slot(), 26), text_then_zeros("ENVOI:1000000008garde|||", 26));
    EXPECT_EQ(peer_read(name, 6), "ENVOI:");

    // Again with the other slot on the same name: still one region.
    other_slot().open(name.c_str());
    slot().open(name.c_str());
    slot().set("RETURN:1000000002OK");
    EXPECT_EQ(library_read(other_slot(), 20), text_then_zeros("RETURN:1000000002OK", 20));
    other_slot().close();

    // Reopening releases the old hold: after a close, nothing is left.
    slot().open(name.c_str());
    slot().close();
    EXPECT_EQ(peer_read(name, 8), zeros(8));
}

TEST_P(LibrarySlotTest, FailedReopenReleasesTheOldMailbox)
{
    std::string name = unique_name("lib-old");
    // No name, and one that no platform can open: Windows finds no
    // namespace "nulle-part" before the backslash, and a slash can't be in
    // the name of a Linux object.
    for (const char* bad : {static_cast<const char*>(nullptr), "nulle-part\\a/b"}) {
        slot().open(name.c_str());
        slot().set("ancien");
        slot().open(bad);
        slot().set("perdu");
        EXPECT_EQ(library_read(slot(), 7), zeros(7)) << (bad ? bad : "null");
        EXPECT_EQ(peer_read(name, 7), zeros(7)) << (bad ? bad : "null");
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, LibrarySlotTest, testing::Values(0, 1), slot_name);

TEST_F(LibraryTest, BothSlotsOnOneNameSeeTheSameBytes)
{
    std::string name = unique_name("lib-a");
    slot1().open(name.c_str());
    slot2().open(name.c_str());
    slot1().set("x");
    EXPECT_EQ(library_read(slot2(), 2), std::string("x", 2));
    slot2().set("yz");
    EXPECT_EQ(library_read(slot1(), 3), std::string("yz", 3));

    // Closing one slot leaves the other one holding the mailbox.
    slot1().close();
    EXPECT_EQ(peer_read(name, 3), std::string("yz", 3));
    slot2().close();
    EXPECT_EQ(peer_read(name, 3), zeros(3));
}

// Slot 1 holds "un" in the mailbox one, slot 2 "deux" in two.
void open_two_names(const LoadedVesko& vesko, const std::string& one, const std::string& two)
{
    vesko.slots[0].open(one.c_str());
    vesko.slots[1].open(two.c_str());
    vesko.slots[0].set("un");
    vesko.slots[1].set("deux");
}

TEST_F(LibraryTest, SlotsOnTwoNamesStayIndependent)
{
    std::string one = unique_name("lib-one");
    std::string two = unique_name("lib-two");
    open_two_names(vesko_, one, two);
    EXPECT_EQ(library_read(slot1(), 5), text_then_zeros("un", 5));
    EXPECT_EQ(library_read(slot2(), 5), text_then_zeros("deux", 5));
    EXPECT_EQ(peer_read(one, 5), text_then_zeros("un", 5));
    EXPECT_EQ(peer_read(two, 5), text_then_zeros("deux", 5));

    slot2().close();
    EXPECT_EQ(library_read(slot1(), 5), text_then_zeros("un", 5));
    slot1().close();
}

// Unloading releases what the slots still hold: another process then finds
// both mailboxes empty, since nobody holds them any more.
TEST_F(LibraryTest, UnloadReleasesBothSlots)
{
    std::string one = unique_name("lib-one");
    std::string two = unique_name("lib-two");
    open_two_names(vesko_, one, two);
    EXPECT_EQ(peer_read(one, 3), text_then_zeros("un", 3));

    unload();
    EXPECT_FALSE(vesko_is_mapped());
    EXPECT_EQ(peer_read(one, 3), zeros(3));
    EXPECT_EQ(peer_read(two, 5), zeros(5));

    // Loaded again, both slots start closed.
    std::string error;
    ASSERT_TRUE(load_vesko(&vesko_, &error)) << error;
    EXPECT_EQ(library_read(slot1(), 4), zeros(4));
    EXPECT_EQ(library_read(slot2(), 4), zeros(4));
}

// Nothing is released twice: after Close, and without any Open, unloading
// leaves the handles this process opened since untouched. The host's own
// mailbox is likely to reuse the handle the library had.
TEST_F(LibraryTest, UnloadAfterCloseOrWithoutOpenReleasesNothingMore)
{
    for (bool opened : {true, false}) {
        std::string library_name = unique_name(opened ? "lib-library" : "lib-never");
        if (opened) {
            slot1().open(library_name.c_str());
            slot2().open(library_name.c_str());
            slot1().close();
            slot2().close();
        }
        Mailbox own;
        std::string own_name = unique_name(opened ? "lib-own" : "lib-own-never");
        ASSERT_TRUE(mailbox_open(&own, own_name.c_str()));
        mailbox_write(&own, "a moi");

        unload();
        EXPECT_FALSE(vesko_is_mapped());
        EXPECT_EQ(peer_read(own_name, 6), std::string("a moi", 6)) << "opened " << opened;
        mailbox_close(&own);

        std::string error;
        ASSERT_TRUE(load_vesko(&vesko_, &error)) << error;
    }
}

}  // namespace
