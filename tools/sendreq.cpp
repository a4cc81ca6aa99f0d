// sendreq: posts one request, built from the command line, into the mailbox
// "vesko", holds it a moment and ends. It prints nothing on standard output
// and waits for no reply; waitreply collects it.
//
// The request outlives sendreq only while another process holds the
// mailbox. Once sendreq has let go, it looks whether anybody still holds
// it (a few looks, see holders.h): when nobody does, the request is gone
// and the exchange has failed.
#include "diagnostics.h"
#include "holders.h"
#include "mailbox.h"
#include "program.h"
#include "request.h"
#include "sleep.h"
#include "timings.h"

#include <cstdio>

static const char kProgram[] = "sendreq";

static int usage()
{
    std::fprintf(stderr, "usage : %s TETE [QUEUE ...]\n", kProgram);
    return kExitBadCommand;
}

// sendreq takes no options: every argument, even one that starts with a
// dash, is a word of the request.
int main(int argc, char** argv)
{
    program_start(kProgram);
    if (argc < 2)
        return usage();

    char request[kRequestBufferSize];
    if (!build_request(argv + 1, argc - 1, request)) {
        warn(kRequestTooLong, kMaxBodyLength);
        return kExitBadCommand;
    }

    Mailbox box;
    if (!mailbox_open(&box, kMailboxName)) {
        warn(kCantOpenMailbox);
        return kExitFailed;
    }
    mailbox_write(&box, request);
    sleep_poll_ms(kRequestHoldMs);
    mailbox_close(&box);
    if (!held_by_another(kMailboxName)) {
        warn(kRequestLost);
        return kExitFailed;
    }
    return kExitDone;
}
