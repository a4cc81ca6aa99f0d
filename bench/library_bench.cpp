// The library's reads and writes beside the least work their contract asks
// for, measured in the same process: GetSharedMem(count) must deliver count
// bytes, the text and zeros behind it; SetSharedMem(text) must rewrite all
// 32767 bytes of the region, the text and zeros behind it. The baseline does
// exactly that with memcpy and memset from a private buffer whose text
// length is already known. Every case is registered twice, "vesko/CASE" and
// "baseline/CASE"; scripts/bench prints the ratio of their medians.
#include "mailbox.h"
#include "vesko.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The texts: a short reply and a text that fills the whole region.
const std::string kShortText = "RETURN:1000000005OKabc";
const std::string kFullText(kMailboxSize, 'x');

// The baseline's region is page-aligned like the mapping; the caller's
// buffer is aligned as a heap block of its size usually is. The relative
// alignment of the two matters to memcpy on some processors, so both sides
// get the same.
struct Fixture {
    char* region = static_cast<char*>(mmap(nullptr, kMailboxSize, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    char* buffer = static_cast<char*>(std::aligned_alloc(64, kMailboxSize + 65));
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void put_text(const std::string& text)
{
    SetSharedMem(text.c_str());
    Fixture& f = fixture();
    std::memset(f.region, 0, kMailboxSize);
    std::memcpy(f.region, text.data(), text.size());
}

void read_vesko(benchmark::State& state, const std::string* text, int count)
{
    put_text(*text);
    char* buffer = fixture().buffer;
    for (auto _ : state) {
        GetSharedMem(buffer, count);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * count);
}

void read_baseline(benchmark::State& state, const std::string* text, int count)
{
    put_text(*text);
    Fixture& f = fixture();
    char* buffer = f.buffer;
    const char* region = f.region;
    size_t length = text->size() < static_cast<size_t>(count) ? text->size() : count;
    for (auto _ : state) {
        benchmark::DoNotOptimize(region);
        std::memcpy(buffer, region, length);
        std::memset(buffer + length, 0, count - length);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * count);
}

void write_vesko(benchmark::State& state, const std::string* text)
{
    for (auto _ : state) {
        SetSharedMem(text->c_str());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kMailboxSize);
}

void write_baseline(benchmark::State& state, const std::string* text)
{
    Fixture& f = fixture();
    char* region = f.region;
    size_t length = text->size() < static_cast<size_t>(kMailboxSize) ? text->size() : kMailboxSize;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text->data());
        std::memcpy(region, text->data(), length);
        std::memset(region + length, 0, kMailboxSize - length);
        benchmark::DoNotOptimize(region);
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
            benchmark::RegisterBenchmark(("vesko/" + name).c_str(), read_vesko, t.text, count);
            benchmark::RegisterBenchmark(("baseline/" + name).c_str(), read_baseline, t.text,
                                         count);
        }
    }
    const Text writes[] = {{"100", &kText100}, {"32767", &kFullText}};
    for (const Text& t : writes) {
        std::string name = "SetSharedMem/" + std::string(t.name);
        benchmark::RegisterBenchmark(("vesko/" + name).c_str(), write_vesko, t.text);
        benchmark::RegisterBenchmark(("baseline/" + name).c_str(), write_baseline, t.text);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A mailbox of this run alone.
    std::string name = "bench-" + std::to_string(getpid());
    Open(name.c_str());
    register_cases();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Close();
    return 0;
}
