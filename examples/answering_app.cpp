// answering_app: an example answering application. It loads the vesko
// library at run time, opens the mailbox "vesko" and answers every request
// that sendreq posts there, until Ctrl+C or a termination request:
//
//   sendreq echo TEXT    ->  TEXT
//   sendreq upper TEXT   ->  TEXT in capitals (ASCII letters only)
//   sendreq OTHER ...    ->  "commande inconnue : OTHER"
//
// Every reply is "RETURN:", the length field, the status "OK" and the
// payload, which waitreply prints. The program logs one line per answer on
// standard output; a log that can't be written (closed, a pipe whose reader
// is gone, a full disk) is lost, and the program keeps answering.
//
// The mailbox has no lock, so a request is answered only once its text has
// stayed the same over two polls (never a half-written one), and only once
// for as long as it stays there. Texts that are not requests, replies
// included, are left alone.
#include "loader.h"
#include "mailbox.h"
#include "message.h"
#include "program.h"
#include "sleep.h"
#include "termination.h"

#include <cstdio>
#include <cstring>

static const char kProgram[] = "answering_app";

// How often the mailbox is looked at.
static constexpr unsigned kWatchIntervalMs = 20;

// The most payload a reply can carry in the region.
static constexpr size_t kMaxPayload = kMailboxSize - kReplyPayloadOffset;

// The unknown command's answer, followed by the head.
static const char kUnknownCommand[] = "commande inconnue : ";

// The mailbox's text as last read and as read the poll before, and the reply
// being built; each one byte longer than the region, for a terminator.
static char current[kMailboxSize + 1];
static char previous[kMailboxSize + 1];
static char reply[kMailboxSize + 1];

static bool head_is(const RequestView& request, const char* command)
{
    size_t length = std::strlen(command);
    return request.head_length == length && std::memcmp(request.head, command, length) == 0;
}

// Appends up to count bytes of text to the payload, within kMaxPayload.
static void append(char* payload, size_t* length, const char* text, size_t count)
{
    size_t room = kMaxPayload - *length;
    size_t taken = count < room ? count : room;
    std::memcpy(payload + *length, text, taken);
    *length += taken;
}

// The work of this application: the payload for one request.
static size_t answer_payload(const RequestView& request, char* payload)
{
    size_t length = 0;
    if (head_is(request, "echo")) {
        append(payload, &length, request.tail, request.tail_length);
    } else if (head_is(request, "upper")) {
        append(payload, &length, request.tail, request.tail_length);
        for (size_t i = 0; i < length; i++)
            if (payload[i] >= 'a' && payload[i] <= 'z')
                payload[i] = static_cast<char>(payload[i] - 'a' + 'A');
    } else {
        append(payload, &length, kUnknownCommand, sizeof kUnknownCommand - 1);
        append(payload, &length, request.head, request.head_length);
    }
    return length;
}

// Builds the reply "RETURN:" + length field + "OK" + payload in reply.
static void build_reply(const RequestView& request)
{
    char* payload = reply + kReplyPayloadOffset;
    build_reply(kStatusOk, payload, answer_payload(request, payload), reply);
}

// Looks at a text that has stayed unchanged for a poll, and answers it when
// it is a request.
static void handle(const VeskoSlot& vesko, const char* text)
{
    RequestView request;
    if (!parse_request(text, kMailboxSize, &request)) {
        if (std::strncmp(text, kRequestKeyword, kRequestKeywordSize) == 0)
            warn("requete mal formee, ignoree.");
        return;
    }
    build_reply(request);
    vesko.set(reply);

    const int shown = 60;  // the log shows the start of long texts only
    std::printf("requete : %.*s|||%.*s -> reponse : %.*s\n",
                static_cast<int>(request.head_length < 20 ? request.head_length : 20), request.head,
                static_cast<int>(request.tail_length < shown ? request.tail_length : shown),
                request.tail, shown, reply + kReplyPayloadOffset);
    std::fflush(stdout);
}

int main()
{
    program_start(kProgram);
    LoadedVesko library;
    if (!load_vesko(&library, nullptr, nullptr)) {
        warn("impossible de charger la bibliotheque vesko.");
        return kExitFailed;
    }
    // One mailbox: slot 1.
    const VeskoSlot& vesko = library.slots[0];
    catch_termination();
    vesko.open(kMailboxName);
    std::printf("pret : j'attends les requetes dans la boite aux lettres %s.\n", kMailboxName);
    std::fflush(stdout);

    // handled: the text in the mailbox has been looked at since it last
    // changed, so it is never answered twice.
    bool handled = false;
    while (!termination_requested()) {
        vesko.get(current, kMailboxSize);
        if (std::memcmp(current, previous, kMailboxSize) != 0) {
            std::memcpy(previous, current, kMailboxSize);
            handled = false;
        } else if (!handled) {
            handled = true;
            handle(vesko, current);
        }
        sleep_runtime_ms(kWatchIntervalMs);
    }

    vesko.close();
    unload_vesko(&library);
    std::printf("arret.\n");
    return kExitDone;
}
