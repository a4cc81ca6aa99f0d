#ifndef _WIN32

#include "foreign.h"
#include "isolation.h"
#include "mailbox_objects.h"
#include "process.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace {

// The object a symbolic link points to.
std::string link_target(const std::string& name)
{
    return "/vesko-foreign-target-" + name;
}

struct UnixForeign {
    ForeignKind kind;
    int holder;  // kWrongSizeHeld, kReadOnly: the descriptor that holds it, else -1
    bool mounted;  // kNotOwn without root: another user's file bound over the name
};

// Another user's object where the test is no root, who alone can give a
// file away: a file of root's, /etc/passwd, bound over the name in a mount
// namespace of this process's own (inside a user namespace in which the user
// is itself), which the programs it starts from then on inherit. The
// capabilities that the user namespace grants stay with this process until
// remove_foreign_object gives them up; the programs lose them at exec.
bool bind_another_users_file(const std::string& name)
{
    uid_t uid = geteuid();
    // Root's file shows there with the overflow id: no other user's to a
    // user of that id (nobody).
    if (std::to_string(uid) + "\n" == read_whole_file("/proc/sys/kernel/overflowuid"))
        return false;
    std::string file = object_path(name);
    std::string why;
    if (!enter_user_namespace(&why))
        return false;
    shm_unlink(object_name(name).c_str());
    int target = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (target < 0)
        return false;
    close(target);
    if (mount("/etc/passwd", file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        unlink(file.c_str());
        return false;
    }
    return true;
}

// Gives up every capability of this process.
void drop_capabilities()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    syscall(SYS_capset, &header, data);
}

// A regular object with the text in it, mode and size as told.
int make_object(const std::string& path, mode_t mode, off_t size)
{
    shm_unlink(path.c_str());
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return -1;
    // fchmod, not the creation mode, so that the umask plays no part.
    if (fchmod(fd, mode) != 0 || ftruncate(fd, size) != 0 || pwrite(fd, "etranger", 8, 0) != 8) {
        close(fd);
        shm_unlink(path.c_str());
        return -1;
    }
    return fd;
}

// A shared lock on the byte the mailbox core counts its holders with, as a
// process that holds the object keeps it.
bool hold(int fd)
{
    return lock_object_byte(fd, kHolderByte, F_RDLCK);
}

// Sets or clears the immutable flag of the file behind fd, which no mode
// check, not even root's, lets anybody open for writing.
bool set_immutable(int fd, bool on)
{
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace

int make_own_read_only_held(const std::string& name, bool immutable)
{
    std::string path = object_name(name);
    int made = make_object(path, 0400, 32767);
    if (made < 0)
        return -1;
    int reader = shm_open(path.c_str(), O_RDONLY, 0);
    close(made);
    if (reader >= 0 && hold(reader) && (!immutable || set_immutable(reader, true)))
        return reader;
    if (reader >= 0)
        close(reader);
    shm_unlink(path.c_str());
    return -1;
}

std::vector<ForeignKind> foreign_kinds()
{
    return {ForeignKind::kUsual, ForeignKind::kNotOwn, ForeignKind::kWrongSizeHeld,
            ForeignKind::kSymlink, ForeignKind::kOtherType, ForeignKind::kReadOnly};
}

const char* foreign_kind_name(ForeignKind kind)
{
    switch (kind) {
    case ForeignKind::kUsual: return "OpenToOthers";
    case ForeignKind::kNotOwn: return "AnotherUsers";
    case ForeignKind::kWrongSizeHeld: return "WrongSizeHeld";
    case ForeignKind::kSymlink: return "Symlink";
    case ForeignKind::kOtherType: return "Fifo";
    case ForeignKind::kReadOnly: return "ReadOnlyHeld";
    default: return "Unknown";
    }
}

LookRefusal foreign_refusal(ForeignKind kind)
{
    switch (kind) {
    case ForeignKind::kUsual: return LookRefusal::kOpenToOthers;
    case ForeignKind::kNotOwn: return LookRefusal::kNotOwn;
    case ForeignKind::kWrongSizeHeld: return LookRefusal::kWrongSize;
    case ForeignKind::kSymlink: return LookRefusal::kSymlink;
    case ForeignKind::kOtherType: return LookRefusal::kOtherType;
    case ForeignKind::kReadOnly: return LookRefusal::kReadOnly;
    default: return LookRefusal::kNone;
    }
}

bool make_foreign_object(ForeignObject* object, const std::string& name, ForeignKind kind)
{
    object->name = name;
    object->text = "etranger";
    object->native = nullptr;
    std::string path = object_name(name);
    int holder = -1;
    bool made = false;
    switch (kind) {
    case ForeignKind::kUsual:
        holder = make_object(path, 0666, 32767);
        made = holder >= 0;
        break;
    case ForeignKind::kNotOwn:
        // Root gives an object away.
        if (geteuid() != 0) {
            if (!bind_another_users_file(name))
                return false;
            object->native = new UnixForeign{kind, -1, true};
            object->text = foreign_object_text(*object);
            return true;
        }
        holder = make_object(path, 0600, 32767);
        made = holder >= 0 && fchown(holder, 65534, 65534) == 0;
        break;
    case ForeignKind::kWrongSizeHeld:
        holder = make_object(path, 0600, 100);
        made = holder >= 0 && hold(holder);
        if (made) {
            object->native = new UnixForeign{kind, holder, false};
            return true;
        }
        break;
    case ForeignKind::kReadOnly:
        holder = make_own_read_only_held(name, true);
        if (holder >= 0) {
            object->native = new UnixForeign{kind, holder, false};
            return true;
        }
        break;
    case ForeignKind::kSymlink:
        unlink(object_path(name).c_str());
        holder = make_object(link_target(name), 0600, 32767);
        made = holder >= 0 && symlink((kShmDirectory + link_target(name)).c_str(),
                                      object_path(name).c_str()) == 0;
        break;
    case ForeignKind::kOtherType:
        object->text = "";
        shm_unlink(path.c_str());
        made = mkfifo(object_path(name).c_str(), 0600) == 0;
        break;
    default:
        break;
    }
    if (holder >= 0)
        close(holder);
    if (!made) {
        shm_unlink(path.c_str());
        shm_unlink(link_target(name).c_str());
        return false;
    }
    object->native = new UnixForeign{kind, -1, false};
    return true;
}

std::string foreign_object_text(const ForeignObject& object)
{
    // O_NONBLOCK: a FIFO must not block the test; it reads as empty.
    int fd = open(object_path(object.name).c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return "";
    char text[64] = {};
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    return got > 0 ? std::string(text) : std::string();
}

void remove_foreign_object(ForeignObject* object)
{
    UnixForeign* foreign = static_cast<UnixForeign*>(object->native);
    if (foreign != nullptr && foreign->kind == ForeignKind::kReadOnly && foreign->holder >= 0)
        set_immutable(foreign->holder, false);
    if (foreign != nullptr && foreign->holder >= 0)
        close(foreign->holder);
    if (foreign != nullptr && foreign->mounted) {
        umount2(object_path(object->name).c_str(), MNT_DETACH);
        drop_capabilities();
    }
    delete foreign;
    unlink(object_path(object->name).c_str());
    shm_unlink(link_target(object->name).c_str());
    object->native = nullptr;
}

#endif
