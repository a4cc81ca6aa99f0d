// A host of the vesko library that calls it from threads of its own, for the
// thread tests. It loads the library at run time, as a host does.
//
//   thread_host exit-inside NAME       Open(NAME), Open2(NAME); one thread
//                                      reads slot 1 and another writes slot 2
//                                      without end, and main returns once
//                                      both have begun: the library's unload
//                                      runs while they are inside its calls
//   thread_host two-slots NAME1 NAME2 MS SEED
//                                      one thread per slot, for MS: each opens
//                                      its own name (now and then over the
//                                      open slot), writes a text of its own,
//                                      reads it back, and now and then closes;
//                                      prints "rounds N"
//
// Exit status 0 when done, 1 when the library can't be loaded, 2 for a bad
// command line, 3 when a slot read back something else than its own text.
#include "process.h"
#include "thread_shim.h"
#include "loader.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

LoadedVesko vesko;

std::atomic<int> begun{0};

void read_without_end(void*)
{
    std::vector<char> buffer(40000);
    begun++;
    for (;;)
        vesko.slots[0].get(buffer.data(), static_cast<int>(buffer.size()));
}

void write_without_end(void*)
{
    std::string text(40000, 'w');
    begun++;
    for (;;)
        vesko.slots[1].set(text.c_str());
}

int exit_inside(const char* name)
{
    vesko.slots[0].open(name);
    vesko.slots[1].open(name);
    vesko.slots[0].set("lu sans fin");
    TestThread reader, writer;
    if (!start_thread(&reader, read_without_end, nullptr) ||
        !start_thread(&writer, write_without_end, nullptr))
        return 1;
    wait_until([] { return begun == 2; }, 10000);
    pause_ms(20);
    return 0;
}

struct SlotRun {
    const VeskoSlot* slot;
    std::string name;
    uint32_t random;
    double end;
    int rounds = 0;
    int wrong = 0;
};

// xorshift: the same sequence for a seed on every platform.
uint32_t next_random(uint32_t* state)
{
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

void use_one_slot(void* argument)
{
    SlotRun* run = static_cast<SlotRun*>(argument);
    bool open = false;
    while (now_seconds() < run->end) {
        uint32_t choice = next_random(&run->random);
        if (!open || choice % 4 == 0) {
            run->slot->open(run->name.c_str());
            open = true;
        }
        std::string text = run->name + " " + std::to_string(run->rounds);
        run->slot->set(text.c_str());
        std::vector<char> back(text.size() + 2, '@');
        run->slot->get(back.data(), static_cast<int>(back.size()));
        if (std::string(back.data(), text.size()) != text || back[text.size()] != '\0')
            run->wrong++;
        if (choice % 3 == 0) {
            run->slot->close();
            open = false;
        }
        run->rounds++;
    }
    run->slot->close();
}

int two_slots(const char* name1, const char* name2, int ms, unsigned seed)
{
    double end = now_seconds() + ms / 1000.0;
    SlotRun runs[2] = {{&vesko.slots[0], name1, seed | 1, end},
                       {&vesko.slots[1], name2, (seed * 2654435761u) | 1, end}};
    TestThread threads[2];
    for (int i = 0; i < 2; i++)
        if (!start_thread(&threads[i], use_one_slot, &runs[i]))
            return 1;
    for (TestThread& thread : threads)
        join_thread(&thread);
    std::printf("rounds %d %d\n", runs[0].rounds, runs[1].rounds);
    for (const SlotRun& run : runs)
        if (run.wrong > 0) {
            std::printf("%s: %d of %d reads were not the slot's own text\n", run.name.c_str(),
                        run.wrong, run.rounds);
            return 3;
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    bool exiting = command == "exit-inside" && argc == 3;
    if (!exiting && !(command == "two-slots" && argc == 6)) {
        std::fprintf(stderr, "thread_host: bad command line\n");
        return 2;
    }
    std::string error;
    if (!load_vesko(&vesko, &error)) {
        std::fprintf(stderr, "thread_host: %s\n", error.c_str());
        return 1;
    }
    int status = exiting ? exit_inside(argv[2])
                         : two_slots(argv[2], argv[3], std::atoi(argv[4]),
                                     static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
    std::fflush(stdout);
    return status;
}
