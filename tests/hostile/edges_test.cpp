// Linux: the mailbox object at the edges of its life. A host that closed
// the mailbox's descriptor behind the library's back, a hard link to the
// object under another name, a umask that takes the user's own write
// permission away, a read-only object of the user's own, opens that fail
// half-way, and a /dev/shm that can't
// reserve pages (ramfs).
#include "bytes.h"
#include "foreign.h"
#include "hostile_fixture.h"
#include "mailbox.h"
#include "mailbox_objects.h"
#include "ordinary_user.h"
#include "process.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string peer()
{
    return test_program_path("mailbox_peer");
}

// What another process reads from name: count bytes, in hex.
std::string peer_read(const std::string& name, int count)
{
    return run_program(peer(), {"read", name, std::to_string(count)}).out;
}

// True when a process other than this one has a descriptor of the file.
bool another_process_has_open(const std::string& file)
{
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return false;
    bool found = false;
    const std::string self = std::to_string(getpid());
    while (struct dirent* process = readdir(processes)) {
        std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        for (int fd = 3; fd < 64 && !found; fd++) {
            char target[PATH_MAX] = {};
            std::string entry = "/proc/" + pid + "/fd/" + std::to_string(fd);
            found = readlink(entry.c_str(), target, sizeof target - 1) > 0 && file == target;
        }
    }
    closedir(processes);
    return found;
}

// A daemonising host closes every descriptor from 3 up, opens a log file,
// which gets the mailbox's old number, and closes the slot while another
// process holds the mailbox: the close touches neither the log nor the
// other holder's mailbox.
TEST(Edges, CloseAfterTheHostClosedTheDescriptorTouchesNothingOfTheHosts)
{
    std::string name = unique_name("daemon");
    ChildProcess holder = start_program(peer(), {"hold", name, "60000", "tenu"});
    ASSERT_TRUE(wait_for_output(holder, "ready"));
    std::string log_path = "/tmp/" + name + ".log";
    in_child(60000, [&] {
        Mailbox box;
        ASSERT_TRUE(mailbox_open(&box, name.c_str()));
        for (int fd = 3; fd < 1024; fd++)
            close(fd);
        int log = open(log_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(log, 3);
        mailbox_close(&box);
        EXPECT_EQ(box.view, nullptr);
        EXPECT_EQ(write(log, "journal\n", 8), 8) << "the host's log was closed";
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 0;
        EXPECT_EQ(fcntl(log, F_OFD_GETLK, &lock), 0);
        EXPECT_EQ(lock.l_type, F_UNLCK) << "a lock was left on the host's log";
        close(log);
    });
    EXPECT_EQ(read_whole_file(log_path), "journal\n");
    unlink(log_path.c_str());
    EXPECT_TRUE(mailbox_object_exists(name)) << "the other holder's mailbox lost its name";
    EXPECT_EQ(peer_read(name, 5), hex("tenu") + "00") << "a new reader sees the holder's text";
    kill_program(&holder);
}

// An open that got its descriptor before the last holder's close removed
// the name must not settle on the removed object, even though a hard link
// under another name keeps it linked: the next holder would read another
// object than the one it writes into.
TEST(Edges, AnOpenDelayedAcrossTheRemovalStartsOverDespiteAHardLink)
{
    std::string name = unique_name("lien");
    std::string link_path = std::string(kShmDirectory) + "/" + name + "-lien";
    Mailbox first;
    ASSERT_TRUE(mailbox_open(&first, name.c_str()));
    mailbox_write(&first, "premier");
    ASSERT_EQ(link(object_path(name).c_str(), link_path.c_str()), 0);
    int gate = take_gate(name);
    ASSERT_GE(gate, 0);

    // The delayed open: another process that has opened the object and
    // waits for its gate.
    ChildProcess opener = start_program(peer(), {"hold", name, "3000", "du retardataire"});
    EXPECT_TRUE(wait_until([&] { return another_process_has_open(object_path(name)); }, 10000))
        << "the opener never opened the object";
    // What the last holder's close does under the gate.
    ASSERT_EQ(unlink(object_path(name).c_str()), 0);
    close(gate);

    EXPECT_TRUE(wait_for_output(opener, "ready"));
    Mailbox next;
    ASSERT_TRUE(mailbox_open(&next, name.c_str()));
    EXPECT_EQ(std::string(next.view), "du retardataire") << "one mailbox, two objects";
    mailbox_close(&next);
    ProcessResult held = finish_program(&opener);
    EXPECT_EQ(held.exit_code, 0) << held.out;
    mailbox_close(&first);
    unlink(link_path.c_str());
    EXPECT_FALSE(mailbox_object_exists(name));
}

// Root opens any object whatever its mode: the permission checks below
// need an ordinary user, which a test run by root becomes in its child.
void drop_to_an_ordinary_user()
{
    std::string why;
    ASSERT_TRUE(become_an_ordinary_user(&why)) << why;
}

// Under umask 0277 the object an open creates is still the user's to read
// and write from any of its processes, and private.
TEST(Edges, TheCreatedObjectIsReadWriteForTheUserWhateverTheUmask)
{
    in_private_shm(0, [] {
        drop_to_an_ordinary_user();
        std::string name = unique_name("umask");
        Mailbox box;
        mode_t before = umask(0277);
        bool opened = mailbox_open(&box, name.c_str());
        umask(before);
        ASSERT_TRUE(opened);
        mailbox_write(&box, "masque");
        struct stat info;
        ASSERT_EQ(stat(object_path(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << std::oct << (info.st_mode & 0777);
        ProcessResult seen = run_program(peer(), {"read", name, "6"});
        EXPECT_EQ(seen.exit_code, 0) << seen.out;
        EXPECT_EQ(seen.out, hex("masque"));
        mailbox_close(&box);
    });
}

// An object of the user's own that a creator under such a umask left
// without the user's read and write permission (it ended, or has not come
// to set the mode yet) is given them by the next open.
TEST(Edges, AnOwnObjectWithoutTheUsersPermissionIsOpenedAll)
{
    in_private_shm(0, [] {
        drop_to_an_ordinary_user();
        std::string name = unique_name("sans-droit");
        mode_t before = umask(0277);
        int fd = shm_open(object_name(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        umask(before);
        ASSERT_GE(fd, 0);
        close(fd);
        Mailbox box;
        ASSERT_TRUE(mailbox_open(&box, name.c_str()));
        mailbox_write(&box, "repare");
        ProcessResult seen = run_program(peer(), {"read", name, "6"});
        EXPECT_EQ(seen.exit_code, 0) << seen.out;
        EXPECT_EQ(seen.out, hex("repare"));
        mailbox_close(&box);
        EXPECT_FALSE(mailbox_object_exists(name));
    });
}

// The mode of the object an open repairs, and that a look leaves alone.
mode_t object_mode(const std::string& name)
{
    struct stat info;
    EXPECT_EQ(stat(object_path(name).c_str(), &info), 0);
    return info.st_mode & 0777;
}

// An object of the user's own and nobody else's that only its mode keeps
// from writing (0400, held by a process that opened it read-only, as a
// creator under umask 0277 leaves it) is one mailbox for every party: the
// library's look and peekbox show it held, with its text, and leave its
// mode; sendreq repairs it to 0600 and posts into it, where the holder
// reads the request. (Another user's object is never touched: the foreign
// objects' table.)
TEST(Edges, AnOwnReadOnlyObjectIsOneMailboxForEveryParty)
{
    in_private_shm(0, [] {
        drop_to_an_ordinary_user();
        int holder = make_own_read_only_held(kMailboxName, false);
        ASSERT_GE(holder, 0);
        std::vector<char> content(kMailboxSize);
        MailboxLook look = mailbox_look(kMailboxName, content.data());
        EXPECT_EQ(look.state, LookState::kHeld);
        EXPECT_EQ(std::string(content.data()), "etranger");
        ProcessResult peeked = run_program(program_path("peekbox"), {});
        EXPECT_EQ(peeked.exit_code, 0) << peeked.err;
        EXPECT_EQ(peeked.err, "");
        EXPECT_NE(peeked.out.find("etranger"), std::string::npos) << peeked.out;
        EXPECT_EQ(object_mode(kMailboxName), 0400u) << "a look changed the mode";

        ProcessResult sent = run_program(program_path("sendreq"), {"abc"});
        EXPECT_EQ(sent.exit_code, 0) << sent.err;
        EXPECT_EQ(object_mode(kMailboxName), 0600u) << "the open did not repair the mode";
        char posted[64] = {};
        EXPECT_GT(pread(holder, posted, sizeof posted - 1, 0), 0);
        EXPECT_EQ(std::string(posted), "ENVOI:1000000006abc|||");
        close(holder);
        unlink(object_path(kMailboxName).c_str());
    });
}

// Makes the next mapping of the mailbox's size fail: the process's address
// space may grow by a page at most. 0 when that can't be arranged.
rlim_t leave_no_room_to_map()
{
    std::string status = read_whole_file("/proc/self/status");
    size_t at = status.find("VmSize:");
    if (at == std::string::npos)
        return 0;
    rlim_t now = static_cast<rlim_t>(std::atol(status.c_str() + at + 7)) * 1024;
    struct rlimit limit = {now + 4096, RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &limit) == 0 ? now : 0;
}

// An open that fails and found no other holder leaves no object behind:
// whether the file size limit forbids growing it, the file system can't
// reserve its pages, or the mapping fails.
TEST(Edges, AFailedOpenLeavesNothingBehind)
{
    struct Case {
        const char* what;
        size_t shm_bytes;  // the private /dev/shm's size, 0 for the default
        bool no_file_growth;
        bool no_room_to_map;
    };
    const Case cases[] = {
        {"ulimit -f 0", 0, true, false},
        {"a /dev/shm of 4 KiB", 4096, false, false},
        {"no address space for the mapping", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in_private_shm(c.shm_bytes, [&] {
            std::string name = unique_name("rate");
            if (c.no_file_growth) {
                struct rlimit none = {0, RLIM_INFINITY};
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
            }
            // Heap room for what the open allocates, before the limit.
            std::free(std::malloc(64 * 1024));
            ASSERT_TRUE(!c.no_room_to_map || leave_no_room_to_map() != 0);
            Mailbox box;
            bool opened = mailbox_open(&box, name.c_str());
            struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_AS, &unlimited);
            setrlimit(RLIMIT_FSIZE, &unlimited);
            EXPECT_FALSE(opened);
            EXPECT_EQ(box.view, nullptr);
            EXPECT_FALSE(mailbox_object_exists(name));
            EXPECT_FALSE(holds_any_mailbox_object());
        });
    }
}

// A /dev/shm that can't reserve pages (ramfs, where fallocate fails with
// EOPNOTSUPP): a first open creates the region, another process attaches to
// it and shares its text, and the last close removes it.
TEST(Edges, AFileSystemWithoutFallocateStillHoldsMailboxes)
{
    in_private_shm(0, [] {
        if (mount("ramfs", kShmDirectory, "ramfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
            GTEST_SKIP() << "no ramfs here";
        std::string name = unique_name("ramfs");
        Mailbox box;
        ASSERT_TRUE(mailbox_open(&box, name.c_str()));
        EXPECT_EQ(std::string(box.view, kMailboxSize), zeros(kMailboxSize));
        mailbox_write(&box, "en ram");
        ProcessResult seen = run_program(peer(), {"read", name, "6"});
        EXPECT_EQ(seen.exit_code, 0) << seen.out;
        EXPECT_EQ(seen.out, hex("en ram"));
        ASSERT_EQ(run_program(peer(), {"write", name, "d'ailleurs"}).exit_code, 0);
        EXPECT_EQ(std::string(box.view), "d'ailleurs");
        mailbox_close(&box);
        EXPECT_FALSE(mailbox_object_exists(name));
        umount(kShmDirectory);
    });
}

}  // namespace
