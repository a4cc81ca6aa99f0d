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
#include <tuple>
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

// A party of the exchange against an object under the name "vesko" that
// the mailbox must refuse: its command line, and what it must do. Each
// program refuses it with its documented diagnostic and status 1, at once,
// without polling or waiting; the library's slot stays closed, reads as
// zeros and writes nothing.
struct Party {
    const char* name;
    std::string program;  // its path
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;  // exact, line break included
    double at_most_seconds;
};

const char kCantOpen[] = "impossible d'ouvrir la boite aux lettres vesko.\n";

std::vector<Party> parties()
{
    return {
        {.name = "Sendreq", .program = program_path("sendreq"), .args = {"abc"}, .exit_code = 1,
         .out = "", .err = std::string("sendreq: ") + kCantOpen, .at_most_seconds = 30},
        // waitreply's 200 polls would take 10 s.
        {.name = "Waitreply", .program = program_path("waitreply"), .args = {}, .exit_code = 1,
         .out = "", .err = std::string("waitreply: ") + kCantOpen, .at_most_seconds = 8},
        // ask's -t would give 60 s.
        {.name = "Ask", .program = program_path("ask"), .args = {"-t", "60", "abc"},
         .exit_code = 1, .out = "", .err = std::string("ask: ") + kCantOpen,
         .at_most_seconds = 30},
        {.name = "Library", .program = library_peer(), .args = {"refused", kMailboxName},
         .exit_code = 0, .out = "zeros", .err = "", .at_most_seconds = 30},
    };
}

std::string kind_name(ForeignKind kind)
{
    return foreign_kind_name(kind);
}

// Why the kind can't be arranged here, for a test that skips it.
std::string left_out(ForeignKind kind)
{
    return std::string("can't arrange ") + foreign_kind_name(kind) + " here (" +
           left_out_reason(kind) + ")";
}

class Foreign : public testing::TestWithParam<std::tuple<ForeignKind, Party>> {};

// Every party refuses every kind of foreign object, and the object keeps
// what it held.
TEST_P(Foreign, EveryPartyRefusesIt)
{
    const auto& [kind, party] = GetParam();
    ForeignObject foreign;
    if (!make_foreign_object(&foreign, kMailboxName, kind))
        GTEST_SKIP() << left_out(kind);
    ProcessResult result = run_program(party.program, party.args, 60000);
    EXPECT_EQ(foreign_object_text(foreign), foreign.text);
    remove_foreign_object(&foreign);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, party.exit_code) << result.err;
    EXPECT_EQ(result.out, party.out);
    EXPECT_EQ(result.err, as_printed(party.err));
    EXPECT_LT(result.seconds, party.at_most_seconds) << "it gave up at once";
}

INSTANTIATE_TEST_SUITE_P(Kinds, Foreign,
                         testing::Combine(testing::ValuesIn(foreign_kinds()),
                                          testing::ValuesIn(parties())),
                         [](const testing::TestParamInfo<std::tuple<ForeignKind, Party>>& info) {
                             return kind_name(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

class ForeignGone : public testing::TestWithParam<ForeignKind> {};

// Once the object is gone, the name works again: with a holder, the request
// gets through.
TEST_P(ForeignGone, TheNameWorksAgain)
{
    ForeignObject foreign;
    if (!make_foreign_object(&foreign, kMailboxName, GetParam()))
        GTEST_SKIP() << left_out(GetParam());
    ProcessResult refused = run_program(program_path("sendreq"), {"abc"});
    EXPECT_EQ(refused.exit_code, 1) << refused.err;
    remove_foreign_object(&foreign);

    Mailbox holder;
    ASSERT_TRUE(mailbox_open(&holder, kMailboxName));
    ProcessResult again = run_program(program_path("sendreq"), {"abc"});
    std::string posted(holder.view);
    mailbox_write(&holder, "");
    mailbox_close(&holder);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(posted, "ENVOI:1000000006abc|||");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignGone, testing::ValuesIn(foreign_kinds()),
                         [](const testing::TestParamInfo<ForeignKind>& info) {
                             return kind_name(info.param);
                         });

}  // namespace
