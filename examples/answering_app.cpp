// answering_app: an example answering application. It opens the mailbox
// "vesko" through the vesko library and answers every request that sendreq
// posts there, until Ctrl+C or a termination request:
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
// for as long as it stays there. The reply the application writes counts as
// the last text it saw: a script that takes the reply and posts the same
// request again between two polls has posted a new request, which is
// answered too. Texts that are not requests, replies included, are left
// alone.
//
// It needs vesko.h and the library alone, as any application does: link it
// with -lvesko on Linux, with the import library libvesko.dll.a on Windows
// (MinGW), or, with CMake, find_package(vesko) and the target vesko::vesko
// (this folder's CMakeLists.txt builds it so, inside the vesko sources or on
// its own against an installed vesko).
#include "vesko.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <time.h>
#endif

static const char kProgram[] = "answering_app";

// The mailbox and its size: 32767 bytes, not 32768.
static const char kMailboxName[] = "vesko";
static const size_t kMailboxSize = 32767;

// How often the mailbox is looked at.
static const unsigned kWatchIntervalMs = 20;

// The two texts that pass through the mailbox (sendreq(1) shows the request,
// waitreply(1) the reply, each with its offsets):
//
//   request  "ENVOI:"  + length field + HEAD "|||" TAIL
//   reply    "RETURN:" + length field + "OK" + payload
//
// The length field is the ten decimal digits of 1000000000 + L, L being the
// length of what follows it. The application trusts no request's field: it
// takes the body up to the first zero byte, and checks only that the field
// is ten digits.
static const char kRequestKeyword[] = "ENVOI:";
static const size_t kRequestKeywordSize = sizeof kRequestKeyword - 1;
static const size_t kRequestBodyOffset = kRequestKeywordSize + 10;
static const char kBodySeparator[] = "|||";
static const size_t kBodySeparatorSize = sizeof kBodySeparator - 1;
static const long kLengthFieldBase = 1000000000L;
static const size_t kReplyPayloadOffset = 19;  // "RETURN:", the field, "OK"

// The most payload a reply can carry in the region.
static const size_t kMaxPayload = kMailboxSize - kReplyPayloadOffset;

// The unknown command's answer, followed by the head.
static const char kUnknownCommand[] = "commande inconnue : ";

// The mailbox's text as last read and as read the poll before, and the reply
// being built; each one byte longer than the region, for a terminator.
static char current[kMailboxSize + 1];
static char previous[kMailboxSize + 1];
static char reply[kMailboxSize + 1];

// Stopping: Ctrl+C and a termination request only set a flag, so that the
// application closes its mailbox and ends with status 0. Pausing between two
// looks at the mailbox.
#ifdef _WIN32

static volatile LONG stop_requested = 0;

// Called on a thread of its own, for Ctrl+C, Ctrl+Break, closing the console,
// logoff and shutdown. For the last three the process ends as soon as the
// handler returns, so it gives the application a moment to finish.
static BOOL WINAPI on_console_event(DWORD event)
{
    InterlockedExchange(&stop_requested, 1);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(500);
    return TRUE;
}

static void catch_stop_requests()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

static bool stop_was_requested()
{
    return InterlockedCompareExchange(&stop_requested, 0, 0) != 0;
}

static void pause_ms(unsigned ms)
{
    Sleep(ms);
}

#else

static volatile sig_atomic_t stop_requested = 0;

static void on_stop_signal(int)
{
    stop_requested = 1;
}

// SIGINT and SIGTERM set the flag. SIGPIPE and SIGXFSZ are ignored: a log
// line written to a pipe whose reader is gone, or past the file size limit,
// then fails and is lost, instead of ending the application.
static void catch_stop_requests()
{
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

static bool stop_was_requested()
{
    return stop_requested != 0;
}

static void pause_ms(unsigned ms)
{
    struct timespec pause = {static_cast<time_t>(ms / 1000),
                             static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

#endif

// What a request asks: the head and the tail of its body.
struct Request {
    const char* head;
    size_t head_length;
    const char* tail;
    size_t tail_length;
};

// Parses the request in the first size bytes of text. Returns false when
// the text is not a request: "ENVOI:", ten digits, a body with "|||".
static bool parse_request(const char* text, size_t size, Request* request)
{
    const char* end = static_cast<const char*>(std::memchr(text, '\0', size));
    size_t length = end != nullptr ? static_cast<size_t>(end - text) : size;
    if (length < kRequestBodyOffset || std::memcmp(text, kRequestKeyword, kRequestKeywordSize) != 0)
        return false;
    for (size_t i = kRequestKeywordSize; i < kRequestBodyOffset; i++)
        if (text[i] < '0' || text[i] > '9')
            return false;

    const char* body = text + kRequestBodyOffset;
    size_t body_length = length - kRequestBodyOffset;
    for (size_t i = 0; i + kBodySeparatorSize <= body_length; i++) {
        if (std::memcmp(body + i, kBodySeparator, kBodySeparatorSize) == 0) {
            request->head = body;
            request->head_length = i;
            request->tail = body + i + kBodySeparatorSize;
            request->tail_length = body_length - i - kBodySeparatorSize;
            return true;
        }
    }
    return false;
}

static bool head_is(const Request& request, const char* command)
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
static size_t answer_payload(const Request& request, char* payload)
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

// Builds the reply "RETURN:" + length field + "OK" + payload in reply, the
// payload written in place behind the field and the status.
static void build_reply(const Request& request)
{
    char* payload = reply + kReplyPayloadOffset;
    size_t length = answer_payload(request, payload);
    payload[length] = '\0';
    // The field has ten digits for every length the region allows; the
    // buffer has room for any long all the same.
    char head[32];
    std::snprintf(head, sizeof head, "RETURN:%ldOK", kLengthFieldBase + 2 + static_cast<long>(length));
    std::memcpy(reply, head, kReplyPayloadOffset);
}

// Looks at a text that has stayed unchanged for a poll, and answers it when
// it is a request. Returns true when it wrote the reply in reply to the
// mailbox.
static bool handle(const char* text)
{
    Request request;
    if (!parse_request(text, kMailboxSize, &request)) {
        if (std::strncmp(text, kRequestKeyword, kRequestKeywordSize) == 0) {
            std::fprintf(stderr, "%s: requete mal formee, ignoree.\n", kProgram);
            std::fflush(stderr);
        }
        return false;
    }
    build_reply(request);
    SetSharedMem(reply);

    const int shown = 60;  // the log shows the start of long texts only
    std::printf("requete : %.*s|||%.*s -> reponse : %.*s\n",
                static_cast<int>(request.head_length < 20 ? request.head_length : 20), request.head,
                static_cast<int>(request.tail_length < shown ? request.tail_length : shown),
                request.tail, shown, reply + kReplyPayloadOffset);
    std::fflush(stdout);
    return true;
}

int main()
{
    catch_stop_requests();
    // One mailbox: slot 1.
    Open(kMailboxName);
    std::printf("pret : j'attends les requetes dans la boite aux lettres %s.\n", kMailboxName);
    std::fflush(stdout);

    // handled: the text in the mailbox has been looked at since it last
    // changed, so it is never answered twice. After a reply, previous holds
    // the reply as the mailbox does (SetSharedMem fills the region behind
    // the text with zeros), not the request: the reply can be taken and the
    // same request posted again before the next poll, and that request then
    // differs from the last text seen, as it should.
    bool handled = false;
    while (!stop_was_requested()) {
        GetSharedMem(current, static_cast<int>(kMailboxSize));
        if (std::memcmp(current, previous, kMailboxSize) != 0) {
            std::memcpy(previous, current, kMailboxSize);
            handled = false;
        } else if (!handled) {
            handled = true;
            if (handle(current)) {
                size_t length = std::strlen(reply);
                std::memcpy(previous, reply, length);
                std::memset(previous + length, 0, kMailboxSize - length);
            }
        }
        pause_ms(kWatchIntervalMs);
    }

    Close();
    std::printf("arret.\n");
    return 0;
}
