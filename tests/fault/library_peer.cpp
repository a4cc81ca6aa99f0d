// A process that uses the mailbox through the vesko library, for the fault
// and load tests. It loads the library at run time, as a host does.
//
//   library_peer writer NAME MS SEED   SetSharedMem with random texts for MS,
//                                      then a ready reply without payload
//   library_peer reader NAME MS SEED   GetSharedMem with random counts for MS,
//                                      checking every buffer it gets back
//   library_peer hold NAME MS TEXT     Open, SetSharedMem(TEXT), say "ready",
//                                      hold for MS
//   library_peer refused NAME          Open, SetSharedMem, GetSharedMem of 19
//                                      bytes: prints "zeros" when the slot
//                                      reads as zeros, the bytes otherwise
//
// Exit status 0 when done, 1 when the library can't be loaded, 2 for a bad
// command line, 3 when a read broke the library's contract.
#include "mailbox.h"
#include "message.h"
#include "process.h"
#include "vesko_loader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

LoadedVesko vesko;

// xorshift: the same sequence for a seed on every platform.
uint32_t random_state = 1;

uint32_t next_random()
{
    random_state ^= random_state << 13;
    random_state ^= random_state >> 17;
    random_state ^= random_state << 5;
    return random_state;
}

int random_below(int bound)
{
    return static_cast<int>(next_random() % static_cast<uint32_t>(bound));
}

// Texts of every size, short ones most often, with any byte but zero; one in
// four is a reply with the status "OK" and a length field of any value.
std::string random_text()
{
    int length;
    switch (random_below(4)) {
    case 0: length = kMailboxSize - 8 + random_below(16); break;
    case 1: length = random_below(40000); break;
    default: length = random_below(120); break;
    }
    std::string text(static_cast<size_t>(length), ' ');
    for (char& c : text)
        c = static_cast<char>(1 + random_below(255));
    if (random_below(4) == 0) {
        std::string reply = std::string(kReplyKeyword) + "1";
        for (int i = 0; i < kReplyLengthSize; i++)
            reply += static_cast<char>('0' + random_below(10));
        reply += kStatusOk;
        text = reply + text;
    }
    return text;
}

int write_randomly(int ms)
{
    double end = now_seconds() + ms / 1000.0;
    long writes = 0;
    while (now_seconds() < end) {
        std::string text = random_text();
        vesko.slots[0].set(text.c_str());
        writes++;
    }
    // The last text is a ready reply with no payload, so that a waitreply
    // still running after the writers have ended stops at once.
    char last[kReplyPayloadOffset + 1];
    build_reply(kStatusOk, "", 0, last);
    vesko.slots[0].set(last);
    std::printf("writes %ld\n", writes);
    return 0;
}

int random_count()
{
    switch (random_below(4)) {
    case 0: return random_below(40) - 5;
    case 1: return kMailboxSize - 8 + random_below(16);
    case 2: return random_below(40000);
    default: return kReplySnapshotSize;
    }
}

// What GetSharedMem must have done to a buffer of count bytes followed by a
// margin that was filled with the mark, even while other processes write:
// zeros past the region, and not one byte beyond count. (Within the region a
// read that races a write may mix both texts, zero bytes included, so the
// bytes behind the first zero are not always zero.) Returns the offset of
// the first wrong byte, or -1.
long first_unsound_byte(const std::vector<char>& buffer, int count, char mark)
{
    size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    for (size_t i = wanted; i < buffer.size(); i++)
        if (buffer[i] != mark)
            return static_cast<long>(i);
    for (size_t i = kMailboxSize; i < wanted; i++)
        if (buffer[i] != '\0')
            return static_cast<long>(i);
    return -1;
}

int read_randomly(int ms)
{
    const size_t margin = 64;
    double end = now_seconds() + ms / 1000.0;
    long reads = 0;
    while (now_seconds() < end) {
        int count = random_count();
        char mark = static_cast<char>(1 + random_below(255));
        std::vector<char> buffer((count > 0 ? count : 0) + margin, mark);
        vesko.slots[0].get(buffer.data(), count);
        long wrong = first_unsound_byte(buffer, count, mark);
        if (wrong >= 0) {
            std::printf("unsound read of %d bytes: byte %ld is %d\n", count, wrong,
                        static_cast<unsigned char>(buffer[static_cast<size_t>(wrong)]));
            return 3;
        }
        reads++;
    }
    std::printf("reads %ld\n", reads);
    return 0;
}

int hold(int ms, const char* text)
{
    vesko.slots[0].set(text);
    std::printf("ready\n");
    std::fflush(stdout);
    pause_ms(ms);
    return 0;
}

int refused()
{
    vesko.slots[0].set("ecrit par library_peer");
    char snapshot[kReplySnapshotSize];
    std::memset(snapshot, 'x', sizeof snapshot);
    vesko.slots[0].get(snapshot, sizeof snapshot);
    bool zeros = true;
    for (char c : snapshot)
        zeros = zeros && c == '\0';
    if (zeros)
        std::printf("zeros");
    else
        std::printf("%.*s", static_cast<int>(sizeof snapshot), snapshot);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 2 ? argv[1] : "";
    bool timed = (command == "writer" || command == "reader") && argc == 5;
    if (!timed && !(command == "hold" && argc == 5) && !(command == "refused" && argc == 3)) {
        std::fprintf(stderr, "library_peer: bad command line\n");
        return 2;
    }
    std::string error;
    if (!load_vesko(&vesko, &error)) {
        std::fprintf(stderr, "library_peer: %s\n", error.c_str());
        return 1;
    }
    vesko.slots[0].open(argv[2]);
    int status;
    if (timed) {
        random_state = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) | 1u;
        int ms = std::atoi(argv[3]);
        status = command == "writer" ? write_randomly(ms) : read_randomly(ms);
    } else if (command == "hold") {
        status = hold(std::atoi(argv[3]), argv[4]);
    } else {
        status = refused();
    }
    std::fflush(stdout);
    vesko.slots[0].close();
    unload_vesko(&vesko);
    return status;
}
