// The library in the exchange with sendreq and waitreply, on the mailbox
// "vesko", through either slot.
#include "library_fixture.h"

namespace {

TEST_P(LibrarySlotTest, ReadsTheRequestAndAnswersIt)
{
    slot().open(kMailboxName);
    ProcessResult sent = run_program(program_path("sendreq"), {"abc"});
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
    EXPECT_EQ(library_read(slot(), 64), text_then_zeros("ENVOI:1000000006abc|||", 64));

    slot().set("RETURN:1000000005OKabc");
    ProcessResult waited = run_program(program_path("waitreply"), {});
    EXPECT_EQ(waited.exit_code, 0) << waited.err;
    EXPECT_EQ(waited.out, "abc");
    EXPECT_EQ(library_read(slot(), kMailboxSize), zeros(kMailboxSize));
    slot().close();
}

INSTANTIATE_TEST_SUITE_P(Slots, LibrarySlotTest, testing::Values(0, 1), slot_name);

// An empty text clears a reply that was ready: waitreply finds nothing.
TEST_F(LibraryTest, EmptyTextClearsTheMailbox)
{
    slot1().open(kMailboxName);
    slot1().set("RETURN:1000000005OKabc");
    slot1().set("");
    EXPECT_EQ(library_read(slot1(), kMailboxSize), zeros(kMailboxSize));
    ProcessResult waited = run_program(program_path("waitreply"), {}, 60000);
    EXPECT_FALSE(waited.timed_out);
    EXPECT_EQ(waited.out, "");
    EXPECT_NE(waited.exit_code, 0) << "no reply: the exchange failed";
    slot1().close();
}

}  // namespace
