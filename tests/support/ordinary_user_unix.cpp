#ifndef _WIN32

#include "ordinary_user.h"

#include "mailbox_objects.h"
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string failed(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Copies the regular file from to to, readable and executable by all; a
// symbolic link is copied as a link (libvesko.so's names).
bool copy_entry(const std::string& from, const std::string& to, std::string* why)
{
    struct stat info;
    if (lstat(from.c_str(), &info) != 0) {
        *why = failed("lstat " + from);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        ssize_t length = readlink(from.c_str(), target, sizeof target - 1);
        if (length < 0 || symlink(std::string(target, length).c_str(), to.c_str()) != 0) {
            *why = failed("copying the link " + from);
            return false;
        }
        return true;
    }
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    bool copied = in >= 0 && out >= 0;
    char buffer[65536];
    ssize_t got = 0;
    while (copied && (got = read(in, buffer, sizeof buffer)) > 0)
        copied = write(out, buffer, got) == got;
    copied = copied && got == 0 && fchmod(out, 0755) == 0;
    if (!copied)
        *why = failed("copying " + from + " to " + to);
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
    return copied;
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Copies the entries of folder from that keep says to keep into to, which
// it makes.
template <typename Keep>
bool copy_folder(const std::string& from, const std::string& to, Keep keep, std::string* why)
{
    if (mkdir(to.c_str(), 0755) != 0 || chmod(to.c_str(), 0755) != 0) {
        *why = failed("mkdir " + to);
        return false;
    }
    DIR* folder = opendir(from.c_str());
    if (folder == nullptr) {
        *why = failed("opendir " + from);
        return false;
    }
    bool copied = true;
    while (struct dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        std::string path = from + "/" + name;
        struct stat info;
        if (name == "." || name == ".." || stat(path.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode) || !keep(name, info))
            continue;
        if (!(copied = copy_entry(path, to + "/" + name, why)))
            break;
    }
    closedir(folder);
    return copied;
}

}  // namespace

bool become_an_ordinary_user(std::string* why)
{
    if (geteuid() != 0)
        return true;
    const std::string build = build_dir();
    const std::string copy = std::string(kShmDirectory) + "/test-programs";
    auto executable = [](const std::string&, const struct stat& info) {
        return (info.st_mode & S_IXUSR) != 0;
    };
    // The test programs themselves, large and never run by such a part, stay.
    auto helper = [](const std::string& name, const struct stat& info) {
        return (info.st_mode & S_IXUSR) != 0 && !ends_with(name, "_tests");
    };
    auto library = [](const std::string& name, const struct stat&) {
        return name.rfind("libvesko.so", 0) == 0;
    };
    if (mkdir(copy.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
        *why = failed("mkdir " + copy);
        return false;
    }
    if (!copy_folder(build + "/bin", copy + "/bin", executable, why) ||
        !copy_folder(build + "/lib", copy + "/lib", library, why) ||
        !copy_folder(build + "/tests", copy + "/tests", helper, why))
        return false;
    if (setgroups(0, nullptr) != 0 || setgid(kOrdinaryUser) != 0 || setuid(kOrdinaryUser) != 0) {
        *why = failed("becoming the user " + std::to_string(kOrdinaryUser));
        return false;
    }
    use_test_program_dir(copy + "/tests");
    return true;
}

#endif
