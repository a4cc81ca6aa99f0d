// sendreq: posts one request, built from the command line, into the mailbox
// "vesko", holds it a moment and ends. It prints nothing on standard output
// and waits for no answer; waitreply collects it.
#include "mailbox.h"
#include "message.h"
#include "program.h"
#include "sleep.h"

#include <cstdio>

static const char kProgram[] = "sendreq";

static int usage()
{
    std::fprintf(stderr, "usage : %s TETE [QUEUE ...]\n", kProgram);
    return kExitBadCommand;
}

int main(int argc, char** argv)
{
    program_start(kProgram);
    if (argc < 2)
        return usage();

    char request[kRequestBufferSize];
    if (!build_request(argv + 1, argc - 1, request)) {
        warn("la requete depasse %d caracteres, rien n'est envoye.", kMaxBodyLength);
        return kExitBadCommand;
    }

    Mailbox box;
    if (!mailbox_open(&box, kMailboxName)) {
        warn("impossible d'ouvrir la boite aux lettres vesko.");
        return kExitFailed;
    }
    mailbox_write(&box, request);
    sleep_interval_ms(kRequestHoldMs);
    mailbox_close(&box);
    return kExitDone;
}
