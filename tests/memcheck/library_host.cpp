// library_host: a small answering-side host for the memory checks. It loads
// libvesko.so through the examples' loader, goes through the library's main
// paths on the mailbox "vesko" and checks that nothing of the mailbox is
// left mapped or open, neither after Close nor after unloading the library
// with both slots still open.
//
//   library_host PATH_TO_LIBVESKO     exit 0 when every check held
#include "loader.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;

void expect(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "library_host: echec : %s\n", what);
        failures++;
    }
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

void exchange(const VeskoSlot& slot1, const VeskoSlot& slot2)
{
    slot1.open("vesko");
    slot2.open("vesko");
    expect(mailbox_mappings() == 2 && mailbox_descriptors() == 2, "two slots, two holds");

    slot1.set("RETURN:1000000005OKabc");
    char snapshot[19];
    slot2.get(snapshot, sizeof snapshot);
    expect(std::memcmp(snapshot, "RETURN:1000000005OK", 19) == 0, "slot 2 sees slot 1's text");

    // A text longer than the region, and a read longer than the region.
    std::string large(40000, 'x');
    slot2.set(large.c_str());
    std::vector<char> copy(40000, '#');
    slot1.get(copy.data(), static_cast<int>(copy.size()));
    expect(std::string(copy.data(), 32767) == large.substr(0, 32767), "region full");
    expect(copy[32767] == '\0' && copy[39999] == '\0', "zeros past the region");
    slot1.get(copy.data(), -1);
    slot1.get(nullptr, 10);
    slot1.set(nullptr);

    // Reopening an open slot lets go of the old hold.
    slot1.open("vesko");
    expect(mailbox_mappings() == 2 && mailbox_descriptors() == 2, "reopen keeps two holds");
    slot1.set("");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage : library_host LIBVESKO\n");
        return 2;
    }
    LoadedVesko vesko;
    std::string error;
    if (!load_vesko(&vesko, argv[1], &error)) {
        std::fprintf(stderr, "library_host: impossible de charger %s : %s\n", argv[1],
                     error.c_str());
        return 1;
    }
    const VeskoSlot& slot1 = vesko.slots[0];
    const VeskoSlot& slot2 = vesko.slots[1];
    exchange(slot1, slot2);
    slot1.close();
    slot2.close();
    slot1.close();
    expect(mailbox_mappings() == 0 && mailbox_descriptors() == 0, "nothing held after Close");

    // Unloading with both slots open releases them.
    slot1.open("vesko");
    slot2.open("vesko");
    unload_vesko(&vesko);
    expect(mailbox_mappings() == 0 && mailbox_descriptors() == 0, "nothing held after unload");

    // Unloading without any Open releases nothing.
    LoadedVesko again;
    expect(load_vesko(&again, argv[1], &error), "loaded again");
    unload_vesko(&again);
    return failures == 0 ? 0 : 1;
}
