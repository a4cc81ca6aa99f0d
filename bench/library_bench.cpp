// The library's reads and writes beside the least work their contract asks
// for, measured in the same process: GetSharedMem(count) must deliver count
// bytes, the text and zeros behind it; SetSharedMem(text) must rewrite all
// 32767 bytes of the region, the text and zeros behind it. The baseline is
// the floor library (floor.c): the same bounded copy behind one exported
// function. Both libraries are loaded with dlopen and called through the
// pointers dlsym gives, as a host that loads the library at run time does.
// Every case is registered twice, "vesko/CASE" and "baseline/CASE";
// scripts/bench prints the ratio of their medians.
#include "mailbox.h"
#include "vesko.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The two libraries' functions. VESKO_LIBRARY and FLOOR_LIBRARY are their
// paths in the build.
struct Functions {
    VeskoOpenFunction open;
    VeskoCloseFunction close;
    VeskoGetSharedMemFunction read;
    VeskoSetSharedMemFunction write;
    int (*floor_open)(void);
    VeskoGetSharedMemFunction floor_read;
    VeskoSetSharedMemFunction floor_write;
};

Functions functions;

void* load(const char* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "library_bench: %s\n", dlerror());
        std::exit(1);
    }
    return library;
}

template <typename Function>
void find(void* library, const char* name, Function* function)
{
    void* address = dlsym(library, name);
    if (address == nullptr) {
        std::fprintf(stderr, "library_bench: %s: no %s\n", dlerror(), name);
        std::exit(1);
    }
    *function = reinterpret_cast<Function>(address);
}

void load_functions()
{
    void* vesko = load(VESKO_LIBRARY);
    find(vesko, "Open", &functions.open);
    find(vesko, "Close", &functions.close);
    find(vesko, "GetSharedMem", &functions.read);
    find(vesko, "SetSharedMem", &functions.write);
    void* floor = load(FLOOR_LIBRARY);
    find(floor, "FloorOpen", &functions.floor_open);
    find(floor, "FloorRead", &functions.floor_read);
    find(floor, "FloorWrite", &functions.floor_write);
}

// The texts: a short reply and a text that fills the whole region.
const std::string kShortText = "RETURN:1000000005OKabc";
const std::string kFullText(kMailboxSize, 'x');

// The caller's buffer is aligned as a heap block of its size usually is;
// both regions are page-aligned mappings. The relative alignment of source
// and destination matters to the copy on some processors, so both sides get
// the same.
char* caller_buffer()
{
    static char* buffer = static_cast<char*>(std::aligned_alloc(64, kMailboxSize + 65));
    return buffer;
}

void put_text(const std::string& text)
{
    functions.write(text.c_str());
    functions.floor_write(text.c_str());
}

// One read case, through read: the library's GetSharedMem or the floor's.
void read_case(benchmark::State& state, VeskoGetSharedMemFunction read,
               const std::string* text, int count)
{
    put_text(*text);
    char* buffer = caller_buffer();
    for (auto _ : state) {
        read(buffer, count);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * count);
}

// One write case, through write: SetSharedMem or the floor's.
void write_case(benchmark::State& state, VeskoSetSharedMemFunction write,
                const std::string* text)
{
    for (auto _ : state) {
        write(text->c_str());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kMailboxSize);
}

const std::string kText100(100, 't');

void register_cases()
{
    struct Text {
        const char* name;
        const std::string* text;
    };
    const Text texts[] = {{"short", &kShortText}, {"full", &kFullText}};
    for (int count : {19, 64, kMailboxSize}) {
        for (const Text& t : texts) {
            std::string name = "GetSharedMem/" + std::string(t.name) + "/" + std::to_string(count);
            benchmark::RegisterBenchmark(("vesko/" + name).c_str(), read_case, functions.read,
                                         t.text, count);
            benchmark::RegisterBenchmark(("baseline/" + name).c_str(), read_case,
                                         functions.floor_read, t.text, count);
        }
    }
    const Text writes[] = {{"100", &kText100}, {"32767", &kFullText}};
    for (const Text& t : writes) {
        std::string name = "SetSharedMem/" + std::string(t.name);
        benchmark::RegisterBenchmark(("vesko/" + name).c_str(), write_case, functions.write,
                                     t.text);
        benchmark::RegisterBenchmark(("baseline/" + name).c_str(), write_case,
                                     functions.floor_write, t.text);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    load_functions();
    if (functions.floor_open() != 0) {
        std::perror("library_bench: FloorOpen");
        return 1;
    }
    // A mailbox of this run alone.
    std::string name = "bench-" + std::to_string(getpid());
    functions.open(name.c_str());
    register_cases();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    functions.close();
    return 0;
}
