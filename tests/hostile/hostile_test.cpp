// Linux: the mailbox and the programs under the conditions a careless caller
// or a hostile local user creates: a full /dev/shm, fork after Open, closed
// standard descriptors, a lock held by a stopped process, broken pipes and
// file size limits, and names opened over and over. No party may crash,
// hang, or lose a reply while reporting success.
#include "bytes.h"
#include "hostile_fixture.h"
#include "isolation.h"
#include "mailbox.h"
#include "mailbox_objects.h"
#include "process.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kReply = "RETURN:1000000005OKabc";

std::string peer()
{
    return test_program_path("mailbox_peer");
}

std::string region_text(const Mailbox& box)
{
    return std::string(box.view, strnlen(box.view, kMailboxSize));
}

// A program started by hostile_start with the given arrangements.
ProcessResult run_hostile(const std::vector<std::string>& arrangements,
                          const std::string& program, const std::vector<std::string>& args,
                          int timeout_ms = 30000)
{
    std::vector<std::string> all = arrangements;
    all.push_back("--");
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return run_program(test_program_path("hostile_start"), all, timeout_ms);
}

// Writes into /dev/shm until it is full.
void fill_shm()
{
    int fd = open("/dev/shm/remplissage", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    static const char chunk[4096] = {1};
    while (write(fd, chunk, sizeof chunk) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
}

// What every party does with a mailbox it can't open: a status of its own,
// never a signal or a hang.
struct Party {
    const char* what;
    std::vector<std::string> command;  // program name (or test program) and arguments
    int status;
    const char* out;  // expected standard output, or null for any
};

const Party kPartiesRefused[] = {
    {.what = "sendreq", .command = {"sendreq", "abc"}, .status = 1, .out = ""},
    {.what = "waitreply", .command = {"waitreply"}, .status = 1, .out = ""},
    {.what = "library host", .command = {"@library_peer", "refused", kMailboxName}, .status = 0,
     .out = "zeros"},
};

ProcessResult run_party(const Party& party, int timeout_ms = 30000)
{
    const std::string& first = party.command.front();
    std::string path = first[0] == '@' ? test_program_path(first.substr(1)) : program_path(first);
    return run_program(path, {party.command.begin() + 1, party.command.end()}, timeout_ms);
}

void expect_refused_cleanly(const Party& party, const ProcessResult& result)
{
    EXPECT_FALSE(result.timed_out) << party.what;
    EXPECT_EQ(result.exit_code, party.status) << party.what << "\n" << result.err;
    if (party.out != nullptr) {
        EXPECT_EQ(result.out, party.out) << party.what;
    }
}

// A full file system: pages allocated on first touch would fault.
TEST(FullShm, EveryPartyFailsTheOpenCleanly)
{
    in_private_shm(256 * 1024, [] {
        fill_shm();
        for (const Party& party : kPartiesRefused)
            expect_refused_cleanly(party, run_party(party));
    });
}

TEST(FullShm, ARegionSmallerThanTheFileSystemAllowsIsRefused)
{
    in_private_shm(16 * 1024, [] {
        Mailbox box;
        EXPECT_FALSE(mailbox_open(&box, "petit"));
        EXPECT_EQ(box.view, nullptr);
    });
}

// Once open, no read or write faults, whoever fills the file system later;
// another process still attaches to the reserved region.
TEST(FullShm, AnOpenMailboxNeverFaultsWhenTheFileSystemFillsUp)
{
    in_private_shm(256 * 1024, [] {
        Mailbox box;
        ASSERT_TRUE(mailbox_open(&box, "plein"));
        fill_shm();
        std::string text(kMailboxSize, 'x');
        mailbox_write(&box, text.c_str());
        std::vector<char> back(kMailboxSize);
        mailbox_read(&box, back.data(), kMailboxSize);
        EXPECT_EQ(std::string(back.begin(), back.end()), text);
        mailbox_write(&box, "encore");
        ProcessResult seen = run_program(peer(), {"read", "plein", "6"});
        EXPECT_EQ(seen.exit_code, 0) << seen.out;
        EXPECT_EQ(seen.out, hex("encore"));
        mailbox_close(&box);
    });
}

// A child that inherits the library's slot ends normally and runs the
// unload code: its parent's hold, text and locks stay, with a hold of its
// own for the child or, where none could be had, without any.
TEST(Fork, ChildThatEndsLeavesTheParentsHoldAlone)
{
    for (const char* mode : {"child-ends", "no-fds"}) {
        std::string name = unique_name(mode);
        ChildProcess host = start_program(test_program_path("library_peer"), {mode, name});
        bool ready = wait_until(
            [&] { return output_so_far(host).find("ready") != std::string::npos; }, 20000);
        // The gate is free: another open gets through at once.
        ProcessResult seen = run_program(peer(), {"read", name, "10"}, 15000);
        ProcessResult fin = run_program(peer(), {"write", name, "fin"}, 15000);
        ProcessResult ended = finish_program(&host, 40000);
        EXPECT_TRUE(ready) << mode;
        EXPECT_EQ(ended.out, "child 0\nparent avant fork\nready\n") << mode;
        EXPECT_EQ(ended.exit_code, 0) << mode << "\n" << ended.err;
        EXPECT_FALSE(seen.timed_out) << mode;
        EXPECT_EQ(seen.out, hex("avant fork")) << mode;
        EXPECT_EQ(fin.exit_code, 0) << mode;
        EXPECT_FALSE(mailbox_object_exists(name)) << mode;
    }
}

// Open; if (fork()) exit(0): the daemon child holds the text on its own.
TEST(Fork, DaemonChildKeepsTheTextAfterItsParentEnds)
{
    std::string name = unique_name("daemon");
    ProcessResult parent =
        run_program(test_program_path("library_peer"), {"daemon", name, "garde par le fils"});
    EXPECT_EQ(parent.exit_code, 0) << parent.err;
    ProcessResult seen = run_program(peer(), {"read", name, "17"}, 15000);
    EXPECT_EQ(seen.out, hex("garde par le fils"));
    ASSERT_EQ(run_program(peer(), {"write", name, "fin"}, 15000).exit_code, 0);
    // The child saw "fin" and closed as the last holder.
    EXPECT_TRUE(wait_until([&] { return !mailbox_object_exists(name); }, 20000));
}

// The programs' own output never goes into the mailbox, and a reply that
// could not be printed stays, whatever standard streams they start with.
TEST(StandardStreams, WaitreplyKeepsTheReplyItCouldNotPrint)
{
    struct Case {
        std::vector<std::string> arrangements;
        std::string payload;
        int status;
    };
    const Case cases[] = {
        {{"closed:1"}, "abc", 1},
        {{"closed:0", "closed:1", "closed:2"}, "abc", 1},
        {{"broken:1"}, "abc", 1},  // waitreply | (exec 0<&-; ...)
        // Standard output a file that may not grow past 1024 bytes.
        {{"fsize:1024"}, std::string(3000, 'p'), 1},
        {{"closed:0", "closed:2"}, "abc", 0},
    };
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    for (const Case& c : cases) {
        std::string what = testing::PrintToString(c.arrangements);
        std::string reply = "RETURN:" + std::to_string(1000000002L + static_cast<long>(c.payload.size())) +
                            "OK" + c.payload;
        mailbox_write(&box, reply.c_str());
        ProcessResult waited = run_hostile(c.arrangements, program_path("waitreply"), {});
        EXPECT_FALSE(waited.timed_out) << what;
        EXPECT_EQ(waited.exit_code, c.status) << what << "\n" << waited.err;
        if (c.status == 0) {
            EXPECT_EQ(waited.out, c.payload) << what;
            EXPECT_EQ(region_text(box), "") << what;
        } else {
            EXPECT_EQ(region_text(box), reply) << what;
        }
    }
    mailbox_write(&box, "");
    mailbox_close(&box);
}

// A library host started with its standard output closed prints into
// nothing, not into its mailbox.
TEST(StandardStreams, LibraryHostPrintsNothingIntoItsMailbox)
{
    std::string name = unique_name("closed");
    ChildProcess host = start_program(test_program_path("hostile_start"),
                                      {"closed:1", "--",
                                       test_program_path("library_peer"), "hold", name, "3000",
                                       "texte de l'hote"});
    const std::string expected = hex("texte de l'hote") + "00";
    std::string seen;
    wait_until(
        [&] {
            seen = run_program(peer(), {"read", name, "16"}).out;
            return seen != hex(std::string(16, '\0'));
        },
        10000);
    pause_ms(300);  // the host has printed "ready" by now
    seen = run_program(peer(), {"read", name, "16"}).out;
    ProcessResult ended = finish_program(&host);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
}

// A process stopped or stuck with the gate taken delays every open by a
// second or two at most; then the open fails cleanly.
TEST(StuckGate, EveryPartyGivesUpInTime)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    mailbox_write(&box, kReply.c_str());
    int gate = take_gate(kMailboxName);
    ASSERT_GE(gate, 0);
    for (const Party& party : kPartiesRefused) {
        ProcessResult result = run_party(party, 20000);
        expect_refused_cleanly(party, result);
        EXPECT_LT(result.seconds, 8.0) << party.what;
    }
    EXPECT_EQ(region_text(box), kReply) << "waitreply must not take the reply";
    close(gate);
    ProcessResult sent = run_program(program_path("sendreq"), {"abc"});
    EXPECT_EQ(sent.exit_code, 0) << "the mailbox works again once the gate is free";
    mailbox_write(&box, "");
    mailbox_close(&box);
}

// A close that can't have the gate in time just closes its descriptor; the
// next open finds no holder and starts afresh.
TEST(StuckGate, CloseGivesUpInTimeAndTheNextOpenStartsAfresh)
{
    std::string name = unique_name("close");
    in_child(60000, [&] {
        Mailbox box;
        ASSERT_TRUE(mailbox_open(&box, name.c_str()));
        mailbox_write(&box, "ancien");
        int gate = take_gate(name);
        ASSERT_GE(gate, 0);
        Mailbox other;
        double started = now_seconds();
        EXPECT_FALSE(mailbox_open(&other, name.c_str()));
        mailbox_close(&box);
        EXPECT_LT(now_seconds() - started, 10.0);
        EXPECT_EQ(box.view, nullptr);
        close(gate);
        ASSERT_TRUE(mailbox_open(&box, name.c_str()));
        EXPECT_EQ(region_text(box), "");
        mailbox_close(&box);
    });
}

// Signals whose default action would replace a program's documented status.
TEST(Signals, ProgramsEndWithTheirOwnStatus)
{
    struct Case {
        const char* what;
        std::vector<std::string> arrangements;
        const char* program;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {.what = "tavlen's usage into a broken pipe", .arrangements = {"broken:1"},
         .program = "tavlen", .args = {}, .status = 2},
        {.what = "a diagnostic into a broken pipe", .arrangements = {"broken:2"},
         .program = "tavlen", .args = {"-5"}, .status = 2},
        {.what = "sendreq's usage into a broken pipe", .arrangements = {"broken:2"},
         .program = "sendreq", .args = {}, .status = 2},
        // The file size limit is below the region: nobody holds "vesko", so
        // the object would have to grow.
        {.what = "sendreq under ulimit -f 16", .arrangements = {"fsize:16384"},
         .program = "sendreq", .args = {"abc"}, .status = 1},
        {.what = "waitreply under ulimit -f 16", .arrangements = {"fsize:16384"},
         .program = "waitreply", .args = {}, .status = 1},
    };
    for (const Case& c : cases) {
        ProcessResult result = run_hostile(c.arrangements, program_path(c.program), c.args);
        EXPECT_FALSE(result.timed_out) << c.what;
        EXPECT_EQ(result.exit_code, c.status) << c.what << "\n" << result.err;
    }
}

// Under the limit, a mailbox that needs no growth works as before.
TEST(Signals, FileSizeLimitLeavesAnExistingMailboxUsable)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    ProcessResult sent = run_hostile({"fsize:16384"}, program_path("sendreq"), {"abc"});
    EXPECT_EQ(sent.exit_code, 0) << sent.err;
    EXPECT_EQ(region_text(box), "ENVOI:1000000006abc|||");
    mailbox_write(&box, "");
    mailbox_close(&box);
}

// No name leaves an object behind once nobody holds it; what a killed last
// holder leaves goes with the next open and close.
TEST(Objects, LastCloseRemovesTheObject)
{
    std::string name = unique_name("left");
    ASSERT_EQ(run_program(peer(), {"write", name, "x"}).exit_code, 0);
    EXPECT_FALSE(mailbox_object_exists(name)) << "after one open and close";

    ChildProcess holder = start_program(peer(), {"hold", name, "60000", "tenu"});
    ASSERT_TRUE(wait_until([&] { return output_so_far(holder) == "ready\n"; }, 20000));
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    mailbox_close(&box);
    EXPECT_TRUE(mailbox_object_exists(name)) << "another process still holds it";
    kill_program(&holder);
    EXPECT_TRUE(mailbox_object_exists(name)) << "a killed holder can't remove it";
    ASSERT_EQ(run_program(peer(), {"read", name, "4"}).out, hex(std::string(4, '\0')));
    EXPECT_FALSE(mailbox_object_exists(name)) << "after the next open and close";
}

// Several processes open and close one name as fast as they can, so that
// the name is removed and created anew all the time, while two holders of
// it exchange texts: a holder always shares the other's region.
TEST(Objects, OpensAndClosesNeverSplitAMailbox)
{
    const double kSeconds = 3;
    std::string name = unique_name("split");
    std::vector<pid_t> churners;
    for (int i = 0; i < 4; i++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            double end = now_seconds() + kSeconds;
            int failures = 0;
            while (now_seconds() < end) {
                Mailbox box;
                if (mailbox_open(&box, name.c_str()))
                    mailbox_close(&box);
                else
                    failures++;
            }
            _exit(failures > 0 ? 3 : 0);
        }
        churners.push_back(pid);
    }
    int rounds = 0;
    int splits = 0;
    double end = now_seconds() + kSeconds;
    while (now_seconds() < end) {
        Mailbox first;
        Mailbox second;
        std::string ping = "ping " + std::to_string(rounds);
        std::string pong = "pong " + std::to_string(rounds);
        ASSERT_TRUE(mailbox_open(&first, name.c_str()));
        mailbox_write(&first, ping.c_str());
        ASSERT_TRUE(mailbox_open(&second, name.c_str()));
        bool shared = region_text(second) == ping;
        mailbox_write(&second, pong.c_str());
        shared = shared && region_text(first) == pong;
        splits += shared ? 0 : 1;
        if (rounds % 2 == 0) {
            mailbox_close(&first);
            mailbox_close(&second);
        } else {
            mailbox_close(&second);
            mailbox_close(&first);
        }
        rounds++;
    }
    for (pid_t pid : churners) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a process failed to open or died: " << status;
    }
    EXPECT_EQ(splits, 0) << "of " << rounds << " rounds";
    EXPECT_GT(rounds, 0);
    EXPECT_FALSE(mailbox_object_exists(name));
    std::printf("%d rounds\n", rounds);
}

}  // namespace
