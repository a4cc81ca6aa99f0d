// A process that uses the mailbox through the vesko library, for the tests.
// It loads the library at run time, as a host does.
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
// Linux only (library_peer_unix.cpp):
//
//   library_peer child-ends NAME       Open(NAME), write "avant fork", fork;
//                                      the child reads the text and ends; the
//                                      parent then prints "child STATUS",
//                                      "parent TEXT" and "ready", and holds
//                                      until the mailbox says "fin" (at most
//                                      30 s)
//   library_peer no-fds NAME           the same, forking with no descriptor
//                                      left to open, so that the child can't
//                                      get a hold of its own
//   library_peer daemon NAME TEXT      Open(NAME), write TEXT, fork; the
//                                      parent ends at once; the child holds
//                                      until the mailbox says "fin" (at most
//                                      30 s)
//   library_peer leaves-nothing LIB    loads LIB (libvesko.so) itself, goes
//                                      through the library's main paths on the
//                                      mailbox "vesko", and checks that
//                                      nothing of the mailbox is left mapped
//                                      or open, neither after Close nor after
//                                      unloading with both slots still open
//                                      (the memory checks run it)
//
// The forking commands end normally with the slot open, so that the
// library's unload code runs in every process.
//
// Exit status 0 when done, 1 when the library can't be loaded (or, for
// leaves-nothing, a check failed), 2 for a bad command line, 3 when a read
// broke the library's contract.
#include "library_peer.h"

#include "layout.h"
#include "mailbox.h"
#include "process.h"
#include "reply.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

LoadedVesko vesko;

namespace {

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
    default: return kReplyHeadSize;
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

int write_randomly_for(char** args)
{
    random_state = static_cast<uint32_t>(std::strtoul(args[2], nullptr, 10)) | 1u;
    return write_randomly(std::atoi(args[1]));
}

int read_randomly_for(char** args)
{
    random_state = static_cast<uint32_t>(std::strtoul(args[2], nullptr, 10)) | 1u;
    return read_randomly(std::atoi(args[1]));
}

int hold(char** args)
{
    int ms = std::atoi(args[1]);
    const char* text = args[2];
    vesko.slots[0].set(text);
    std::printf("ready\n");
    std::fflush(stdout);
    pause_ms(ms);
    return 0;
}

int refused(char**)
{
    vesko.slots[0].set("ecrit par library_peer");
    char head[kReplyHeadSize];
    std::memset(head, 'x', sizeof head);
    vesko.slots[0].get(head, sizeof head);
    bool zeros = true;
    for (char c : head)
        zeros = zeros && c == '\0';
    if (zeros)
        std::printf("zeros");
    else
        std::printf("%.*s", static_cast<int>(sizeof head), head);
    return 0;
}

const PeerCommand kCommands[] = {
    {.name = "writer", .arguments = 3, .setup = PeerSetup::kOpen, .run = write_randomly_for},
    {.name = "reader", .arguments = 3, .setup = PeerSetup::kOpen, .run = read_randomly_for},
    {.name = "hold", .arguments = 3, .setup = PeerSetup::kOpen, .run = hold},
    {.name = "refused", .arguments = 1, .setup = PeerSetup::kOpen, .run = refused},
};

// The command that argv names, with the right number of arguments, or null.
const PeerCommand* find_command(int argc, char** argv)
{
    if (argc < 2)
        return nullptr;
    int platform_count = 0;
    const PeerCommand* platform = platform_commands(&platform_count);
    int count = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);
    for (int i = 0; i < count + platform_count; i++) {
        const PeerCommand* command = i < count ? &kCommands[i] : &platform[i - count];
        if (std::strcmp(argv[1], command->name) == 0 && argc == 2 + command->arguments)
            return command;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    const PeerCommand* command = find_command(argc, argv);
    if (command == nullptr) {
        std::fprintf(stderr, "library_peer: bad command line\n");
        return 2;
    }
    char** args = argv + 2;
    if (command->setup == PeerSetup::kNothing)
        return command->run(args);

    std::string error;
    if (!load_vesko(&vesko, &error)) {
        std::fprintf(stderr, "library_peer: %s\n", error.c_str());
        return 1;
    }
    vesko.slots[0].open(args[0]);
    int status = command->run(args);
    std::fflush(stdout);
    if (command->setup == PeerSetup::kOpen) {
        vesko.slots[0].close();
        unload_vesko(&vesko);
    }
    return status;
}
