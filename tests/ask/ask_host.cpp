// A quick answering application for the ask tests and benchmarks: it holds
// "vesko", says "ready", and answers every request it finds with the payload
// "recu:" + head + "/" + tail, looking every INTERVAL_MS milliseconds (1
// unless told). With DELAY_MS it answers late: it writes each reply
// DELAY_MS after it read the request, over whatever the mailbox then holds,
// as an application that takes that long to work does. It ends once it has
// answered COUNT requests and the last reply was collected, or after
// SECONDS in all.
//
//   ask_host COUNT SECONDS [INTERVAL_MS [DELAY_MS]]
//
// Exit status 0 when it answered COUNT requests, 1 when it could not open
// the mailbox or time ran out first, 2 for a bad command line.
#include "clock.h"
#include "exchange_lock.h"
#include "layout.h"
#include "mailbox.h"
#include "reply.h"
#include "request.h"
#include "sleep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static char text[kMailboxSize];
static char reply[kMailboxSize];

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: ask_host COUNT SECONDS [INTERVAL_MS [DELAY_MS]]\n");
        return 2;
    }
    long count = std::atol(argv[1]);
    long long deadline = monotonic_ms() + std::atol(argv[2]) * 1000LL;
    unsigned interval = argc >= 4 ? static_cast<unsigned>(std::atol(argv[3])) : 1;
    unsigned delay = argc == 5 ? static_cast<unsigned>(std::atol(argv[4])) : 0;
    Mailbox box;
    if (!mailbox_open(&box, kMailboxName)) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    long answered = 0;
    while (monotonic_ms() < deadline) {
        mailbox_read(&box, text, kMailboxSize);
        RequestParts request;
        if (answered < count && parse_request(text, sizeof text, &request)) {
            // "recu:" + head + "/" + tail, built in place behind the head of
            // the reply; a request is at most 115 characters.
            char* payload = reply + kReplyPayloadOffset;
            size_t length = 0;
            std::memcpy(payload, "recu:", 5);
            length += 5;
            std::memcpy(payload + length, request.head, request.head_length);
            length += request.head_length;
            payload[length++] = '/';
            std::memcpy(payload + length, request.tail, request.tail_length);
            length += request.tail_length;
            build_reply(kStatusOk, payload, length, reply);
            if (delay > 0)
                sleep_exact_ms(delay);
            mailbox_write(&box, reply);
            answered++;
        } else if (answered == count && text[0] == '\0') {
            break;  // the last reply was collected
        }
        sleep_exact_ms(interval);
    }
    mailbox_close(&box);
    return answered == count ? 0 : 1;
}
