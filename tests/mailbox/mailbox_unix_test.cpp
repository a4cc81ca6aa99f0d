// Linux: the per-user objects behind the mailbox, and what other programs
// may leave under their names.
#include "mailbox.h"
#include "mailbox_unix.h"
#include "object_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The objects made by hand, removed when the test program ends, so that a
// test that failed before it removed its own leaves none behind.
struct HandMadeObjects {
    std::vector<std::string> paths;
    ~HandMadeObjects()
    {
        for (const std::string& path : paths)
            shm_unlink(path.c_str());
    }
};

HandMadeObjects hand_made;

// Creates the object under name by hand, as another program could.
int create_object(const std::string& name, mode_t mode, off_t size, const char* text)
{
    std::string path = object_name(name);
    hand_made.paths.push_back(path);
    shm_unlink(path.c_str());
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(fchmod(fd, mode), 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    EXPECT_EQ(pwrite(fd, text, std::strlen(text), 0), static_cast<ssize_t>(std::strlen(text)));
    return fd;
}

std::string object_text(int fd)
{
    char text[32] = {};
    EXPECT_GE(pread(fd, text, sizeof text - 1, 0), 0);
    return text;
}

// Takes a holder's shared lock on the object, as a live holder keeps it.
void hold_like_a_mailbox(int fd)
{
    ASSERT_TRUE(mailbox_lock_byte(fd, kHolderByte, F_RDLCK));
}

TEST(MailboxLinux, ObjectIsTheUsersOwnAndPrivate)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, "vesko-test-private"));
    int fd = shm_open(object_name("vesko-test-private").c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat info;
    ASSERT_EQ(fstat(fd, &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, kMailboxSize);
    close(fd);
    mailbox_close(&box);
}

TEST(MailboxLinux, RefusesAnObjectOpenToOthers)
{
    for (mode_t mode : {mode_t(0666), mode_t(0640), mode_t(0602)}) {
        int fd = create_object("vesko-test-open", mode, kMailboxSize, "autre");
        Mailbox box;
        EXPECT_FALSE(mailbox_open(&box, "vesko-test-open")) << std::oct << mode;
        EXPECT_EQ(object_text(fd), "autre");
        close(fd);
    }
    shm_unlink(object_name("vesko-test-open").c_str());
}

TEST(MailboxLinux, RefusesAnObjectOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give an object to another user";
    int fd = create_object("vesko-test-other", 0600, kMailboxSize, "autre");
    ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    Mailbox box;
    EXPECT_FALSE(mailbox_open(&box, "vesko-test-other"));
    EXPECT_EQ(object_text(fd), "autre");
    close(fd);
    shm_unlink(object_name("vesko-test-other").c_str());
}

TEST(MailboxLinux, RefusesAHeldObjectOfTheWrongSize)
{
    for (off_t size : {off_t(100), off_t(kMailboxSize - 1), off_t(kMailboxSize + 1)}) {
        int fd = create_object("vesko-test-size", 0600, size, "taille");
        hold_like_a_mailbox(fd);
        Mailbox box;
        EXPECT_FALSE(mailbox_open(&box, "vesko-test-size")) << size;
        struct stat info;
        ASSERT_EQ(fstat(fd, &info), 0);
        EXPECT_EQ(info.st_size, size);
        EXPECT_EQ(object_text(fd), "taille");
        close(fd);
    }
    shm_unlink(object_name("vesko-test-size").c_str());
}

TEST(MailboxLinux, StaleObjectWithoutHolderStartsAfresh)
{
    // What a killed holder leaves: the user's own object with old content,
    // perhaps even of another size. Nobody holds it, so it starts from zeros.
    for (off_t size : {off_t(kMailboxSize), off_t(10)}) {
        int fd = create_object("vesko-test-stale", 0600, size, "ancien");
        close(fd);
        Mailbox box;
        ASSERT_TRUE(mailbox_open(&box, "vesko-test-stale")) << size;
        for (int i = 0; i < kMailboxSize; i++)
            ASSERT_EQ(box.view[i], '\0') << "at " << i;
        mailbox_close(&box);
    }
    shm_unlink(object_name("vesko-test-stale").c_str());
}

// A careless caller closes two copies of one open mailbox: the second close
// releases nothing, and the name works as before.
TEST(MailboxLinux, ClosingACopyOfAClosedMailboxReleasesNothing)
{
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, "vesko-test-copy"));
    Mailbox copy = box;
    mailbox_close(&box);
    mailbox_close(&copy);
    EXPECT_EQ(copy.view, nullptr);
    EXPECT_EQ(copy.handle, nullptr);
    ASSERT_TRUE(mailbox_open(&box, "vesko-test-copy"));
    mailbox_write(&box, "encore");
    EXPECT_STREQ(box.view, "encore");
    mailbox_close(&box);
}

// The object's name is "/vesko-<euid>-<name>", and a name whose object name
// would pass NAME_MAX bytes, or not fit the room given, is refused. The
// longest name accepted opens a mailbox.
TEST(MailboxLinux, ObjectNamesAndTheirLongestLength)
{
    const std::string stem = "/vesko-" + std::to_string(geteuid()) + "-";
    const std::string longest(NAME_MAX - stem.size(), 'l');
    struct Case {
        std::string name;
        size_t room;
        bool accepted;
    };
    const Case cases[] = {
        {"vesko", NAME_MAX + 2, true},
        {"a b\\c\xe9", NAME_MAX + 2, true},
        {longest, NAME_MAX + 2, true},
        {longest + "l", NAME_MAX + 2, false},
        {"abc", stem.size() + 4, true},
        {"abc", stem.size() + 3, false},
        {"abc", 1, false},
    };
    for (const Case& c : cases) {
        std::vector<char> out(c.room, '#');
        bool accepted = mailbox_object_name(c.name.c_str(), out.data(), out.size());
        EXPECT_EQ(accepted, c.accepted) << c.name.size() << " bytes, room " << c.room;
        if (accepted && c.accepted) {
            EXPECT_STREQ(out.data(), (stem + c.name).c_str());
        }
    }

    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, longest.c_str()));
    struct stat info;
    EXPECT_EQ(stat((kShmDirectory + stem + longest).c_str(), &info), 0);
    mailbox_close(&box);
}

TEST(MailboxLinux, NamesThatCantBeObjectsFailCleanly)
{
    std::string too_long(300, 'n');
    for (const std::string& name : {std::string(""), std::string("a/b"), std::string("/vesko"),
                                    too_long}) {
        Mailbox box;
        EXPECT_FALSE(mailbox_open(&box, name.c_str())) << name;
        EXPECT_EQ(box.view, nullptr);
        EXPECT_EQ(box.handle, nullptr);
    }
}

TEST(MailboxLinux, LookCreatesNothingAndRefusesWhatTheOpenRefuses)
{
    std::string path = object_path("vesko-test-look-absent");
    unlink(path.c_str());
    EXPECT_EQ(mailbox_look("vesko-test-look-absent", nullptr).state, LookState::kNobody);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the look created the object";

    std::string too_long(300, 'n');
    for (const std::string& name : {std::string(""), std::string("a/b"), too_long})
        EXPECT_EQ(mailbox_look(name.c_str(), nullptr).state, LookState::kBadName) << name;

    // What a killed holder leaves, of the wrong size: nobody holds it, so
    // the size does not matter, as for an open.
    int fd = create_object("vesko-test-look-stale", 0600, 10, "ancien");
    close(fd);
    EXPECT_EQ(mailbox_look("vesko-test-look-stale", nullptr).state, LookState::kNobody);
    shm_unlink(object_name("vesko-test-look-stale").c_str());

    // A directory under the name.
    std::string directory = object_path("vesko-test-look-dir");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    MailboxLook look = mailbox_look("vesko-test-look-dir", nullptr);
    rmdir(directory.c_str());
    EXPECT_EQ(look.state, LookState::kRefused);
    EXPECT_EQ(look.refusal, LookRefusal::kOtherType);
}

}  // namespace
