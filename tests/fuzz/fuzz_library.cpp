// Fuzz target: the library's reads and writes with any counts and texts.
//
// Both slots hold one private mailbox. Each input is a list of operations:
// SetSharedMem or SetSharedMem2 with any text (short ones from the input,
// long ones up to 40000 bytes built from a length and a fill byte, some of
// them with no terminator at all before a protected page), GetSharedMem or
// GetSharedMem2 with any count, and closing and reopening the slots. The
// caller's buffer always ends right at a page mapped PROT_NONE, so a single
// byte written past count faults at once; the bytes before it must stay as
// they were. Every read is compared with a model of the region: the last
// text by the strncpy rule, zeros behind it and past the region.
#include "mailbox.h"
#include "vesko.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kLargest = 40000;  // past the region, for counts and texts
constexpr unsigned char kUntouched = 0xA5;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A block of memory whose end is followed by a page that can't be touched.
struct Guarded {
    char* start;
    char* guard;  // the protected page
};

Guarded guarded_block(size_t size)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t usable = (size + page - 1) / page * page;
    void* memory = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    check(memory != MAP_FAILED);
    char* start = static_cast<char*>(memory);
    check(mprotect(start + usable, page, PROT_NONE) == 0);
    return Guarded{start, start + usable};
}

std::string mailbox_name()
{
    return "fuzz-" + std::to_string(getpid());
}

void remove_object()
{
    shm_unlink(("/vesko-" + std::to_string(geteuid()) + "-" + mailbox_name()).c_str());
}

struct State {
    Guarded buffer = guarded_block(kLargest + 64);
    Guarded text = guarded_block(kLargest + 1);
    std::string name = mailbox_name();
    std::vector<char> model = std::vector<char>(kMailboxSize, '\0');
    bool open1 = false;
    bool open2 = false;
};

State& state()
{
    static State* s = [] {
        State* made = new State;
        std::atexit(remove_object);
        return made;
    }();
    return *s;
}

void open_slot(State& s, int slot)
{
    bool& open = slot == 1 ? s.open1 : s.open2;
    bool& other = slot == 1 ? s.open2 : s.open1;
    // An open slot takes its new hold before it lets go of the old one, so
    // reopening keeps the region; a closed slot with no other holder finds
    // it from zeros.
    if (!open && !other)
        s.model.assign(kMailboxSize, '\0');
    (slot == 1 ? Open : Open2)(s.name.c_str());
    open = true;
}

void close_slot(State& s, int slot)
{
    (slot == 1 ? Close : Close2)();
    (slot == 1 ? s.open1 : s.open2) = false;
    if (!s.open1 && !s.open2)
        s.model.assign(kMailboxSize, '\0');
}

// The text, placed so that the byte after its last one is protected.
const char* place_text(State& s, const std::string& bytes, bool terminated)
{
    size_t size = bytes.size() + (terminated ? 1 : 0);
    char* start = s.text.guard - size;
    std::memcpy(start, bytes.data(), bytes.size());
    if (terminated)
        start[bytes.size()] = '\0';
    return start;
}

void set_text(State& s, int slot, FuzzedDataProvider& input)
{
    std::string bytes;
    bool terminated = true;
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        bytes = input.ConsumeRandomLengthString(200);
        break;
    case 1: {
        size_t length = input.ConsumeIntegralInRange<size_t>(0, kLargest);
        bytes.assign(length, static_cast<char>(input.ConsumeIntegralInRange<int>(1, 255)));
        break;
    }
    default:
        // No terminator at all: only the first 32767 bytes may be read.
        bytes.assign(kMailboxSize + input.ConsumeIntegralInRange<size_t>(0, 3),
                     static_cast<char>(input.ConsumeIntegralInRange<int>(1, 255)));
        bytes.erase(kMailboxSize);
        terminated = false;
        break;
    }
    const char* text = place_text(s, bytes, terminated);
    (slot == 1 ? SetSharedMem : SetSharedMem2)(text);
    if (slot == 1 ? s.open1 : s.open2) {
        size_t length = strnlen(text, kMailboxSize);
        s.model.assign(kMailboxSize, '\0');
        std::memcpy(s.model.data(), text, length);
    }
}

void get_text(State& s, int slot, FuzzedDataProvider& input)
{
    int count;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: count = input.ConsumeIntegralInRange<int>(-3, 40); break;
    case 1: count = input.ConsumeIntegralInRange<int>(kMailboxSize - 3, kMailboxSize + 3); break;
    case 2: count = input.ConsumeIntegral<int>(); break;
    default: count = input.ConsumeIntegralInRange<int>(0, static_cast<int>(kLargest)); break;
    }
    if (count > static_cast<int>(kLargest))
        count = static_cast<int>(kLargest);
    size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    std::memset(s.buffer.start, kUntouched, s.buffer.guard - s.buffer.start);
    char* buffer = s.buffer.guard - wanted;
    (slot == 1 ? GetSharedMem : GetSharedMem2)(buffer, count);

    for (char* before = s.buffer.start; before < buffer; before++)
        check(static_cast<unsigned char>(*before) == kUntouched);
    if (wanted == 0)
        return;
    bool open = slot == 1 ? s.open1 : s.open2;
    size_t from_region = wanted < static_cast<size_t>(kMailboxSize) ? wanted : kMailboxSize;
    size_t length = open ? strnlen(s.model.data(), from_region) : 0;
    check(std::memcmp(buffer, s.model.data(), length) == 0);
    for (size_t i = length; i < wanted; i++)
        check(buffer[i] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    State& s = state();
    FuzzedDataProvider input(data, size);
    if (!s.open1)
        open_slot(s, 1);
    if (!s.open2)
        open_slot(s, 2);
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; step++) {
        int slot = input.ConsumeBool() ? 1 : 2;
        switch (input.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: case 1: case 2: set_text(s, slot, input); break;
        case 3: case 4: case 5: case 6: get_text(s, slot, input); break;
        case 7: open_slot(s, slot); break;
        case 8: close_slot(s, slot); break;
        default:
            // Null arguments are refused without effect.
            (slot == 1 ? SetSharedMem : SetSharedMem2)(nullptr);
            (slot == 1 ? GetSharedMem : GetSharedMem2)(nullptr, 100);
            break;
        }
    }
    return 0;
}
