// ask's exchange lock seen from outside: the asks that wait are served in
// the order they came, a Ctrl+C ignored from the start stays ignored, and
// what is in the way of the lock without being an ask makes ask fail at
// once, in peekbox's words too. This test process holds the mailbox "vesko"
// and plays the answering application.
#include "bytes.h"
#include "exchange_queue.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

ChildProcess start_ask(const std::vector<std::string>& args, const StartOptions& options = {})
{
    return start_program(program_path("ask"), args, options);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string request_for(const std::string& head)
{
    return "ENVOI:" + std::to_string(1000000000 + head.size() + 3) + head + "|||";
}

std::string reply_with(const std::string& payload)
{
    return "RETURN:" + std::to_string(1000000000 + payload.size() + 2) + "OK" + payload;
}

class AskLock : public HoldsVesko {
protected:
    void put(const std::string& text) { mailbox_write(&box_, text.c_str()); }
    std::string text() const { return std::string(box_.view); }
    // Waits for exactly request in the mailbox (Wine is slow to start).
    bool wait_request(const std::string& request)
    {
        std::string expected = text_then_zeros(request);
        return wait_until([&] { return region(box_) == expected; }, 30000);
    }
    bool wait_in_line(int count)
    {
        return wait_until([&] { return asks_in_line(kMailboxName) == count; }, 60000);
    }
};

// The head of the request now in the mailbox, once there is one.
std::string next_head(const Mailbox& box)
{
    std::string head;
    wait_until([&] { return std::strncmp(box.view, "ENVOI:", 6) == 0; }, 30000);
    std::string text(box.view);
    if (text.rfind("ENVOI:", 0) == 0 && text.size() > 19)
        head = text.substr(16, text.size() - 19);
    return head;
}

// Asks started one after another, each once the one before it waits: each
// posts only once the one before it was answered, in the order of the
// starts. A wait that ends and starts again (slices, or tries every
// millisecond) gives them in a random order.
TEST_F(AskLock, WaitingAsksAreServedInTheOrderTheyCame)
{
    const int kWaiting = 6;
    ChildProcess holder = start_ask({"-t", "100", "premier"});
    ASSERT_TRUE(wait_request(request_for("premier"))) << text();
    ASSERT_TRUE(wait_in_line(1)) << asks_in_line(kMailboxName);
    std::vector<ChildProcess> waiting;
    std::vector<std::string> started;
    for (int i = 0; i < kWaiting; i++) {
        started.push_back("mot" + std::to_string(i));
        waiting.push_back(start_ask({"-t", "100", started.back()}));
        ASSERT_TRUE(wait_in_line(i + 2)) << i << ": " << asks_in_line(kMailboxName);
        // Linux: the ticket is its place. Windows: the handle is open, and
        // the wait comes right after it; a second covers a busy machine.
        pause_ms(1000);
    }
    std::vector<std::string> served;
    put(reply_with("premier"));
    for (int i = 0; i < kWaiting; i++) {
        served.push_back(next_head(box_));
        put(reply_with(served.back()));
    }
    EXPECT_EQ(served, started);
    ProcessResult first = finish_program(&holder);
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out, "premier");
    for (int i = 0; i < kWaiting; i++) {
        ProcessResult result = finish_program(&waiting[i]);
        EXPECT_EQ(result.exit_code, 0) << i << ": " << result.err;
        EXPECT_EQ(result.out, started[i]);
    }
}

// An ask killed while it waits leaves the queue: the one behind it moves up
// and is served next.
TEST_F(AskLock, KilledWaiterLeavesTheQueue)
{
    ChildProcess holder = start_ask({"-t", "100", "premier"});
    ASSERT_TRUE(wait_request(request_for("premier"))) << text();
    ChildProcess killed = start_ask({"-t", "100", "tue"});
    ASSERT_TRUE(wait_in_line(2)) << asks_in_line(kMailboxName);
    pause_ms(1000);
    ChildProcess behind = start_ask({"-t", "100", "suivant"});
    ASSERT_TRUE(wait_in_line(3)) << asks_in_line(kMailboxName);
    pause_ms(1000);
    kill_program(&killed);
    ASSERT_TRUE(wait_in_line(2)) << asks_in_line(kMailboxName);
    put(reply_with("premier"));
    EXPECT_EQ(finish_program(&holder).exit_code, 0);
    ASSERT_TRUE(wait_request(request_for("suivant"))) << text();
    put(reply_with("suivant"));
    ProcessResult result = finish_program(&behind);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "suivant");
}

// Where it waits when the Ctrl+C comes.
enum class Waiting { kForTheLock, kForTheReply };

class AskIgnoringInterrupt : public AskLock, public testing::WithParamInterface<Waiting> {};

// Started with Ctrl+C ignored (a script's "cmd &"), ask goes on through a
// Ctrl+C, wherever it waits, and gets its answer.
TEST_P(AskIgnoringInterrupt, GoesOnAndGetsItsAnswer)
{
    ChildProcess before;
    if (GetParam() == Waiting::kForTheLock) {
        before = start_ask({"-t", "100", "avant"});
        ASSERT_TRUE(wait_request(request_for("avant"))) << text();
    }
    StartOptions signalled;
    signalled.signalled = true;
    ChildProcess ask = start_ignoring_interrupt(program_path("ask"), {"-t", "100", "q"}, signalled);
    if (GetParam() == Waiting::kForTheLock)
        ASSERT_TRUE(wait_in_line(2)) << asks_in_line(kMailboxName);
    else
        ASSERT_TRUE(wait_request(request_for("q"))) << text();
    pause_ms(200);
    ASSERT_TRUE(signal_program(ask, SIGINT));
    pause_ms(1000);
    if (GetParam() == Waiting::kForTheLock) {
        put(reply_with("avant"));
        ProcessResult result = finish_program(&before);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        ASSERT_TRUE(wait_request(request_for("q"))) << text();
    } else {
        EXPECT_EQ(text(), request_for("q"));
    }
    put(reply_with("ok"));
    ProcessResult result = finish_program(&ask);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "ok");
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Waits, AskIgnoringInterrupt,
                         testing::Values(Waiting::kForTheLock, Waiting::kForTheReply),
                         [](const testing::TestParamInfo<Waiting>& info) {
                             return info.param == Waiting::kForTheLock ? "ForTheLock"
                                                                       : "ForTheReply";
                         });

class AskLockOccupied : public AskLock, public testing::WithParamInterface<size_t> {};

// Something that is not an ask in the way of the lock: peekbox says what,
// never that an ask exchange is in progress, and peekbox -f when it comes
// and goes; ask fails at once without posting, never blaming another ask.
// Gone again, it leaves the lock as it was. What leaves the lock free (said
// empty) lets ask through.
TEST_P(AskLockOccupied, PeekboxSaysWhatAndAskFailsAtOnce)
{
    const LockOccupant occupant = lock_occupants()[GetParam()];
    ChildProcess follower = start_program(program_path("peekbox"), {"-f"});
    ASSERT_TRUE(wait_for_output(follower, "tenue par au moins un processus"));
    void* occupation = occupy_exchange_lock(kMailboxName, GetParam());
    ASSERT_NE(occupation, nullptr) << occupant.name;
    if (!occupant.said.empty()) {
        EXPECT_TRUE(wait_for_output(follower, as_printed(occupant.said)))
            << output_so_far(follower);
    }
    ProcessResult look = run_program(program_path("peekbox"), {});
    EXPECT_EQ(look.exit_code, 0) << look.err;
    EXPECT_FALSE(contains(look.out, "echange d'ask est en cours")) << look.out;
    if (occupant.said.empty()) {
        EXPECT_FALSE(contains(look.out, "verrou")) << look.out;
        ChildProcess ask = start_ask({"-t", "60", "q"});
        EXPECT_TRUE(wait_request(request_for("q"))) << text();
        put(reply_with("ok"));
        ProcessResult result = finish_program(&ask);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, "ok");
    } else {
        EXPECT_TRUE(contains(look.out, as_printed(occupant.said))) << look.out;
        ProcessResult result = run_program(program_path("ask"), {"-t", "60", "q"});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(contains(result.err, "impossible de prendre le verrou d'echange"))
            << result.err;
        EXPECT_FALSE(contains(result.err, "un autre echange d'ask")) << result.err;
        EXPECT_LT(result.seconds, 30.0);
        EXPECT_EQ(text(), "");
    }
    vacate_exchange_lock(occupation);
    ProcessResult after = run_program(program_path("peekbox"), {});
    EXPECT_FALSE(contains(after.out, "verrou")) << after.out;
    if (!occupant.said.empty()) {
        EXPECT_TRUE(wait_for_output(follower, "le verrou d'echange d'ask est libre"))
            << output_so_far(follower);
    }
    EXPECT_FALSE(contains(output_so_far(follower), "echange d'ask est en cours"))
        << output_so_far(follower);
    kill_program(&follower);
}

INSTANTIATE_TEST_SUITE_P(Occupants, AskLockOccupied,
                         testing::Range(size_t(0), lock_occupants().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(lock_occupants()[info.param].name);
                         });

}  // namespace
