// A second process for the tests: it opens a mailbox through the mailbox
// core and does one thing with it, so that a test can check what another
// process sees.
//
//   mailbox_peer write NAME TEXT         open, write TEXT, close
//   mailbox_peer read NAME COUNT         print COUNT bytes of the region in hex
//   mailbox_peer hold NAME MS [TEXT]     open, write TEXT, say "ready", hold MS
//   mailbox_peer answer MS               hold "vesko" up to MS, answer one
//                                        request, hold until it is collected
//
// Exit status 0 when done, 1 when the mailbox could not be opened or nothing
// came in time, 2 for a bad command line.
#include "layout.h"
#include "mailbox.h"
#include "reply.h"
#include "request.h"
#include "sleep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static bool open_or_say(Mailbox* box, const char* name)
{
    if (mailbox_open(box, name))
        return true;
    std::printf("failed\n");
    return false;
}

static int write_text(const char* name, const char* text)
{
    Mailbox box;
    if (!open_or_say(&box, name))
        return 1;
    mailbox_write(&box, text);
    mailbox_close(&box);
    return 0;
}

static int read_hex(const char* name, int count)
{
    Mailbox box;
    if (!open_or_say(&box, name))
        return 1;
    std::vector<char> bytes(count > 0 ? count : 1);
    mailbox_read(&box, bytes.data(), count);
    for (int i = 0; i < count; i++)
        std::printf("%02x", static_cast<unsigned char>(bytes[i]));
    mailbox_close(&box);
    return 0;
}

static int hold(const char* name, int ms, const char* text)
{
    Mailbox box;
    if (!open_or_say(&box, name))
        return 1;
    if (text != nullptr)
        mailbox_write(&box, text);
    std::printf("ready\n");
    std::fflush(stdout);
    sleep_poll_ms(static_cast<unsigned>(ms));
    mailbox_close(&box);
    return 0;
}

// Answers like a small answering application: the payload is "recu:" and
// the body's head and tail joined by "/".
static int answer(int ms)
{
    Mailbox box;
    if (!open_or_say(&box, kMailboxName))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    static char text[kMailboxSize];
    bool answered = false;
    for (int waited = 0; waited < ms; waited += 10) {
        mailbox_read(&box, text, kMailboxSize);
        RequestParts request;
        if (!answered && parse_request(text, sizeof text, &request)) {
            std::string payload = "recu:" + std::string(request.head, request.head_length) +
                                  "/" + std::string(request.tail, request.tail_length);
            std::vector<char> reply(kReplyPayloadOffset + payload.size() + 1);
            build_reply(kStatusOk, payload.data(), payload.size(), reply.data());
            mailbox_write(&box, reply.data());
            answered = true;
            std::printf("answered\n");
            std::fflush(stdout);
        } else if (answered && text[0] == '\0') {
            break;  // collected
        }
        sleep_poll_ms(10);
    }
    mailbox_close(&box);
    return answered ? 0 : 1;
}

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 4)
        return write_text(argv[2], argv[3]);
    if (command == "read" && argc == 4)
        return read_hex(argv[2], std::atoi(argv[3]));
    if (command == "hold" && (argc == 4 || argc == 5))
        return hold(argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : nullptr);
    if (command == "answer" && argc == 3)
        return answer(std::atoi(argv[2]));
    std::fprintf(stderr, "mailbox_peer: bad command line\n");
    return 2;
}
