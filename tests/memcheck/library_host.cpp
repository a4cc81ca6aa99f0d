// library_host: a small answering-side host for the memory checks. It loads
// libvesko.so, goes through the library's main paths on the mailbox "vesko"
// and checks that nothing of the mailbox is left mapped or open, neither
// after Close nor after unloading the library with both slots still open.
//
//   library_host PATH_TO_LIBVESKO     exit 0 when every check held
#include "vesko.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Library {
    void* module = nullptr;
    VeskoOpenFunction open = nullptr;
    VeskoOpenFunction open2 = nullptr;
    VeskoCloseFunction close = nullptr;
    VeskoCloseFunction close2 = nullptr;
    VeskoGetSharedMemFunction get = nullptr;
    VeskoGetSharedMemFunction get2 = nullptr;
    VeskoSetSharedMemFunction set = nullptr;
    VeskoSetSharedMemFunction set2 = nullptr;
};

int failures = 0;

void expect(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "library_host: echec : %s\n", what);
        failures++;
    }
}

template <typename Function>
void find(void* module, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(module, name));
    expect(*function != nullptr, name);
}

bool load(const char* path, Library* library)
{
    library->module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library->module == nullptr)
        return false;
    find(library->module, "Open", &library->open);
    find(library->module, "Open2", &library->open2);
    find(library->module, "Close", &library->close);
    find(library->module, "Close2", &library->close2);
    find(library->module, "GetSharedMem", &library->get);
    find(library->module, "GetSharedMem2", &library->get2);
    find(library->module, "SetSharedMem", &library->set);
    find(library->module, "SetSharedMem2", &library->set2);
    return failures == 0;
}

// How many mappings and descriptors of this process refer to a mailbox.
int mailbox_mappings()
{
    int count = 0;
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, maps))
            if (std::strstr(line, "/dev/shm/vesko-"))
                count++;
        std::fclose(maps);
    }
    return count;
}

int mailbox_descriptors()
{
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds)) {
            std::string link = std::string("/proc/self/fd/") + entry->d_name;
            char target[PATH_MAX];
            ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            if (length > 0) {
                target[length] = '\0';
                if (std::strstr(target, "/dev/shm/vesko-"))
                    count++;
            }
        }
        closedir(fds);
    }
    return count;
}

void exchange(const Library& vesko)
{
    vesko.open("vesko");
    vesko.open2("vesko");
    expect(mailbox_mappings() == 2 && mailbox_descriptors() == 2, "two slots, two holds");

    vesko.set("RETURN:1000000005OKabc");
    char snapshot[19];
    vesko.get2(snapshot, sizeof snapshot);
    expect(std::memcmp(snapshot, "RETURN:1000000005OK", 19) == 0, "slot 2 sees slot 1's text");

    // A text longer than the region, and a read longer than the region.
    std::string large(40000, 'x');
    vesko.set2(large.c_str());
    std::vector<char> copy(40000, '#');
    vesko.get(copy.data(), static_cast<int>(copy.size()));
    expect(std::string(copy.data(), 32767) == large.substr(0, 32767), "region full");
    expect(copy[32767] == '\0' && copy[39999] == '\0', "zeros past the region");
    vesko.get(copy.data(), -1);
    vesko.get(nullptr, 10);
    vesko.set(nullptr);

    // Reopening an open slot lets go of the old hold.
    vesko.open("vesko");
    expect(mailbox_mappings() == 2 && mailbox_descriptors() == 2, "reopen keeps two holds");
    vesko.set("");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage : library_host LIBVESKO\n");
        return 2;
    }
    Library vesko;
    if (!load(argv[1], &vesko)) {
        std::fprintf(stderr, "library_host: impossible de charger %s\n", argv[1]);
        return 1;
    }
    exchange(vesko);
    vesko.close();
    vesko.close2();
    vesko.close();
    expect(mailbox_mappings() == 0 && mailbox_descriptors() == 0, "nothing held after Close");

    // Unloading with both slots open releases them.
    vesko.open("vesko");
    vesko.open2("vesko");
    dlclose(vesko.module);
    expect(mailbox_mappings() == 0 && mailbox_descriptors() == 0, "nothing held after unload");

    // Unloading without any Open releases nothing.
    Library again;
    if (load(argv[1], &again))
        dlclose(again.module);
    return failures == 0 ? 0 : 1;
}
