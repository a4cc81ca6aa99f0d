// Fault and load tests: many processes on one mailbox at once, holders that
// die without closing, and objects of the mailbox's name that another
// program left behind. The mailbox has no lock by design, so a reader may
// see a text half-written by another process: what is asserted is what the
// design guarantees (no crash, reads bounded by the region and by the count,
// documented exit statuses), never the absence of torn texts.
#include "bytes.h"
#include "foreign.h"
#include "layout.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "seed.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::string library_peer()
{
    return test_program_path("library_peer");
}

// A status of the program's own, not a crash (a signal or an exception
// code reads as something else).
void expect_ended_by_itself(const ProcessResult& result, const std::string& what)
{
    EXPECT_FALSE(result.timed_out) << what;
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 1)
        << what << " ended with " << result.exit_code << "\n" << result.err;
}

TEST(Load, WritersReadersAndWaitreplyRunsTogether)
{
    const int kMs = 4000;
    ChildProcess holder = start_program(mailbox_peer_path(), {"hold", kMailboxName, "60000"});
    ASSERT_TRUE(wait_for_output(holder, "ready"));

    std::vector<ChildProcess> writers;
    std::vector<ChildProcess> readers;
    const std::string ms = std::to_string(kMs);
    for (unsigned i = 0; i < 3; i++)
        writers.push_back(start_program(
            library_peer(), {"writer", kMailboxName, ms, std::to_string(run_seed() + 11 + i)}));
    for (unsigned i = 0; i < 2; i++)
        readers.push_back(start_program(
            library_peer(), {"reader", kMailboxName, ms, std::to_string(run_seed() + 23 + i)}));

    // Real waitreply runs meanwhile: each ends with 0 or 1 and never prints
    // more than the region can hold behind the reply's head. On Windows the
    // text mode of standard output adds a "\r" before each "\n" of the
    // payload, which is not part of it.
    const size_t added_per_line_break = as_printed("\n").size() - 1;
    int runs = 0;
    int printed = 0;
    double end = now_seconds() + kMs / 1000.0;
    while (now_seconds() < end) {
        ProcessResult waited = run_program(program_path("waitreply"), {}, 60000);
        expect_ended_by_itself(waited, "waitreply");
        size_t line_breaks = std::count(waited.out.begin(), waited.out.end(), '\n');
        EXPECT_LE(waited.out.size() - line_breaks * added_per_line_break,
                  static_cast<size_t>(kMailboxSize - kReplyPayloadOffset));
        EXPECT_EQ(waited.out.find('\0'), std::string::npos);
        runs++;
        printed += waited.exit_code == 0 ? 1 : 0;
    }
    for (ChildProcess& writer : writers) {
        ProcessResult result = finish_program(&writer, 60000);
        EXPECT_EQ(result.exit_code, 0) << "writer: " << result.out << result.err;
    }
    for (ChildProcess& reader : readers) {
        ProcessResult result = finish_program(&reader, 60000);
        EXPECT_EQ(result.exit_code, 0) << "reader: " << result.out << result.err;
    }
    kill_program(&holder);
    EXPECT_GE(runs, 1);
    std::printf("waitreply runs %d, %d of them printed a payload\n", runs, printed);
}

// Holders of both kinds (the mailbox core and the library) killed one by one
// in a random order: while one is left the text stays, and once none is left
// the next open sees 32767 zero bytes.
TEST(Kill, NoHolderLeftMeansZeros)
{
    std::mt19937 random(run_seed());
    for (int round = 0; round < 3; round++) {
        std::string name = unique_name("fault-kill") + "-" + std::to_string(round);
        std::vector<ChildProcess> holders;
        for (int i = 0; i < 4; i++) {
            std::string text = "tenu par " + std::to_string(i);
            if (i % 2 == 0)
                holders.push_back(
                    start_program(mailbox_peer_path(), {"hold", name, "120000", text}));
            else
                holders.push_back(
                    start_program(library_peer(), {"hold", name, "120000", text}));
            ASSERT_TRUE(wait_for_output(holders.back(), "ready")) << "holder " << i;
        }
        std::shuffle(holders.begin(), holders.end(), random);
        for (size_t i = 0; i < holders.size(); i++) {
            pause_ms(static_cast<int>(random() % 100));
            kill_program(&holders[i]);
            if (i + 1 < holders.size()) {
                ProcessResult read = run_program(mailbox_peer_path(), {"read", name, "8"});
                EXPECT_EQ(read.out.substr(0, 16), hex("tenu par")) << "round " << round;
            }
        }
        ProcessResult read =
            run_program(mailbox_peer_path(), {"read", name, std::to_string(kMailboxSize)});
        ASSERT_EQ(read.exit_code, 0) << read.out;
        EXPECT_TRUE(read.out == hex(zeros(kMailboxSize))) << "round " << round;
    }
}

class Foreign : public testing::TestWithParam<ForeignKind> {};

// sendreq and waitreply refuse the object with their documented error and
// status 1; the library's slot stays closed, reads as zeros and writes
// nothing. The object keeps what it held.
TEST_P(Foreign, EveryPartyRefusesIt)
{
    ForeignObject foreign;
    if (!make_foreign_object(&foreign, kMailboxName, GetParam()))
        GTEST_SKIP() << "can't arrange " << foreign_kind_name(GetParam()) << " here ("
                     << left_out_reason(GetParam()) << ")";

    ProcessResult sent = run_program(program_path("sendreq"), {"abc"});
    EXPECT_EQ(sent.exit_code, 1);
    EXPECT_NE(sent.err.find("sendreq: impossible d'ouvrir"), std::string::npos) << sent.err;

    ProcessResult waited = run_program(program_path("waitreply"), {}, 60000);
    EXPECT_EQ(waited.exit_code, 1);
    EXPECT_EQ(waited.out, "");
    EXPECT_NE(waited.err.find("waitreply: impossible d'ouvrir"), std::string::npos)
        << waited.err;
    EXPECT_LT(waited.seconds, 8.0) << "it gave up at once, without polling";

    ProcessResult library = run_program(library_peer(), {"refused", kMailboxName});
    EXPECT_EQ(library.exit_code, 0) << library.err;
    EXPECT_EQ(library.out, "zeros");

    EXPECT_EQ(foreign_object_text(foreign), foreign.text);
    remove_foreign_object(&foreign);

    // Once it is gone, the name works again: with a holder, the request
    // gets through.
    Mailbox holder;
    ASSERT_TRUE(mailbox_open(&holder, kMailboxName));
    ProcessResult again = run_program(program_path("sendreq"), {"abc"});
    std::string posted(holder.view);
    mailbox_write(&holder, "");
    mailbox_close(&holder);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(posted, "ENVOI:1000000006abc|||");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Foreign, testing::ValuesIn(foreign_kinds()),
                         [](const testing::TestParamInfo<ForeignKind>& info) {
                             return std::string(foreign_kind_name(info.param));
                         });

}  // namespace
