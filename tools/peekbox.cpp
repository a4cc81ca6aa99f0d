// peekbox: looks into a mailbox to debug a stuck exchange, and changes
// nothing. It says whether some process holds the mailbox and, if one does,
// what it holds: nothing, a request, a reply or other bytes. Mailbox bytes
// are always shown escaped.
//
// The look (mailbox_look) never creates or writes the mailbox and takes no
// lock that the other parties wait for; on Linux it never counts as a
// holder, on Windows it holds the mapping for the moment of the look only.
//
//   peekbox [-q | -x] [NAME]
//   peekbox -f [-x] [NAME]
//   peekbox -h | --help | --version
//
// Status 0 when some process holds the mailbox, 1 when nobody does or it
// can't be read, 2 for a bad command line. With -f it follows the mailbox,
// one line per change with the time of day, until it is stopped (Ctrl+C,
// SIGTERM), and then ends with 0. The help and the version go to standard
// output, status 0.
//
// One file, as a BSD tool is (main, usage() and the steps they call), though
// it is longer than the others: its ways of showing a content and its
// verdicts on the exchange lock share its options and nothing else, so a
// split would only add headers between them.
#include "decimal.h"
#include "description.h"
#include "diagnostics.h"
#include "exchange_lock.h"
#include "layout.h"
#include "mailbox.h"
#include "program.h"
#include "sleep.h"
#include "stop.h"
#include "time_of_day.h"
#include "timings.h"

#include <cstdio>
#include <cstring>

#include <getopt.h>

static const char kProgram[] = "peekbox";

// The longest head of other bytes that is shown.
static const size_t kOtherShown = 64;

static char content[kMailboxSize];
static char previous[kMailboxSize];

struct Options {
    bool quiet = false;  // -q: the status only
    bool dump = false;   // -x: a hex dump of the content as well
    bool follow = false; // -f: every change until stopped
    const char* name = kMailboxName;
};

static const char kUsage[] = "usage : peekbox [-q | -x] [NOM]\n"
                             "        peekbox -f [-x] [NOM]\n";

static int usage()
{
    std::fputs(kUsage, stderr);
    return kExitBadCommand;
}

// -h, --help: the usage and what each option does, on standard output.
static int help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Dit si un processus tient la boite aux lettres NOM (vesko par defaut) et ce\n"
               "qu'elle contient, sans rien y changer.\n"
               "  -q         n'affiche rien : le statut seul repond\n"
               "  -x         montre aussi la region en hexadecimal\n"
               "  -f         suit la boite aux lettres jusqu'a Ctrl+C, une ligne par changement\n"
               "  -h, --help affiche cette aide\n"
               "  --version  affiche la version\n"
               "Statut : 0 tenue par un processus, 1 personne ne la tient ou elle est\n"
               "inutilisable, 2 ligne de commande incorrecte.\n",
               stdout);
    return kExitDone;
}

static int version()
{
    std::fputs("peekbox (vesko) " VESKO_VERSION "\n", stdout);
    return kExitDone;
}

// Names the option it doesn't know (a letter, or a long option whole, dashes
// included), escaped as any byte shown, and fails.
static bool unknown_option(const char* option)
{
    warn(kUnknownOption, shown_text(option, kShownArgument));
    return false;
}

// What the command line asks for beside the look: nothing, the help or the
// version.
enum class Request { Look, Help, Version };

// Options first, in one or several groups ("-qx", "-q -x"), then at most one
// name; "--" ends the options, so that a name may start with a dash. The
// leading '+' stops at the first argument that is not an option, as POSIX
// asks and glibc does not by default (MinGW-w64's getopt_long reads it
// alike); opterr keeps getopt itself quiet, since the usage text says what
// is wrong. A long option that fails leaves optind past it.
static bool parse_options(int argc, char** argv, Options* options, Request* request)
{
    static const option kLongOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int flag;
    while ((flag = getopt_long(argc, argv, "+qxfh", kLongOptions, nullptr)) != -1) {
        if (flag == 'q') {
            options->quiet = true;
        } else if (flag == 'x') {
            options->dump = true;
        } else if (flag == 'f') {
            options->follow = true;
        } else if (flag == 'h') {
            *request = Request::Help;
            return true;
        } else if (flag == 'V') {
            *request = Request::Version;
            return true;
        } else if (std::strncmp(argv[optind - 1], "--", 2) == 0) {
            // A long option it doesn't know, or one given an argument
            // (--help=x): named whole. The message adds the first dash.
            return unknown_option(argv[optind - 1] + 1);
        } else {
            const char letter[] = {static_cast<char>(optopt), '\0'};
            return unknown_option(letter);
        }
    }
    int at = optind;
    if (at < argc)
        options->name = argv[at++];
    return at == argc;
}

// Writes bytes escaped, in pieces, so that no buffer depends on the length.
static void print_escaped(const char* bytes, size_t length)
{
    char piece[4 * 256 + 1];
    for (size_t done = 0; done < length; done += 256) {
        size_t part = length - done < 256 ? length - done : 256;
        escape_bytes(bytes + done, part, piece);
        std::fputs(piece, stdout);
    }
}

static void print_quoted(const char* bytes, size_t length)
{
    std::fputc('"', stdout);
    print_escaped(bytes, length);
    std::fputc('"', stdout);
}

// msvcrt's printf has no portable conversion for long long.
static void print_signed(long long value)
{
    char digits[1 + kDecimalDigits];
    char* end = digits;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    if (value < 0)
        *end++ = '-';
    end = put_decimal(end, magnitude);
    std::fwrite(digits, 1, static_cast<size_t>(end - digits), stdout);
}

// True when the text of a reply ends, at a zero byte, before the payload
// that N announces: waitreply prints the payload up to that byte.
static bool ends_before_announced(const ContentDescription& description)
{
    return description.n > 2 &&
           description.payload_length < static_cast<size_t>(description.n - 2) &&
           description.text_length < static_cast<size_t>(kMailboxSize);
}

// One line, without its line break: what the region holds, as the other
// programs read it: nothing behind the text's first zero byte.
static void print_content(const char* bytes)
{
    ContentDescription description = describe_content(bytes, kMailboxSize);
    std::fputs("contenu : ", stdout);
    switch (description.kind) {
    case ContentKind::kEmpty:
        std::fputs("vide", stdout);
        break;
    case ContentKind::kRequest:
        std::fputs("une requete, longueur ", stdout);
        print_quoted(description.field, description.field_length);
        std::fputs(" : annonce ", stdout);
        print_signed(description.announced);
        std::printf(" octets, le corps en a %lu",
                    static_cast<unsigned long>(description.body_length));
        if (description.announced != static_cast<long long>(description.body_length))
            std::fputs(" (ne concorde pas)", stdout);
        if (description.has_parts) {
            std::fputs(", tete ", stdout);
            print_quoted(description.parts.head, description.parts.head_length);
            std::fputs(", queue ", stdout);
            print_quoted(description.parts.tail, description.parts.tail_length);
        } else {
            std::fputs(", corps sans ||| : ", stdout);
            print_quoted(bytes + kRequestBodyOffset, description.body_length);
        }
        break;
    case ContentKind::kReply:
        std::fputs("une reponse, longueur ", stdout);
        print_quoted(description.field, description.field_length);
        std::printf(" : N = %d, statut ", description.n);
        print_quoted(description.status, description.status_length);
        std::fputs(", charge ", stdout);
        print_quoted(description.payload, description.payload_length);
        if (!description.ready)
            std::fputs(", pas prete pour waitreply (seul le statut OK l'est)", stdout);
        else if (description.n <= 2)
            std::fputs(", prete pour waitreply, qui n'imprimera rien et la laissera", stdout);
        else if (ends_before_announced(description))
            std::printf(", prete pour waitreply, qui l'imprime jusqu'au premier octet nul (N en "
                        "annonce %d octets)", description.n - 2);
        else
            std::fputs(", prete pour waitreply", stdout);
        break;
    case ContentKind::kOther:
        std::printf("autre chose, %lu octets", static_cast<unsigned long>(description.text_length));
        if (description.text_length > kOtherShown) {
            std::fputs(", qui commencent par ", stdout);
            print_quoted(bytes, kOtherShown);
        } else {
            std::fputs(" : ", stdout);
            print_quoted(bytes, description.text_length);
        }
        break;
    }
    if (description.bytes_behind)
        std::printf(" ; derriere l'octet nul de l'offset %lu, des octets qu'aucun programme ne lit",
                    static_cast<unsigned long>(description.text_length));
}

// The region up to its last non-zero byte, as hexdump -C shows a file: the
// offset, 16 bytes in two groups of 8, the printable ones between bars, and
// a "*" for lines that repeat the one before; the length on a line of its
// own at the end. An empty region shows nothing.
static void print_dump(const char* bytes)
{
    size_t length = kMailboxSize;
    while (length > 0 && bytes[length - 1] == '\0')
        length--;
    if (length == 0)
        return;
    bool repeating = false;
    for (size_t line = 0; line < length; line += 16) {
        size_t count = length - line < 16 ? length - line : 16;
        if (line >= 16 && count == 16 && std::memcmp(bytes + line, bytes + line - 16, 16) == 0) {
            if (!repeating)
                std::fputs("*\n", stdout);
            repeating = true;
            continue;
        }
        repeating = false;
        std::printf("%08lx ", static_cast<unsigned long>(line));
        for (size_t i = 0; i < 16; i++) {
            if (i % 8 == 0)
                std::fputc(' ', stdout);
            if (i < count)
                std::printf("%02x ", static_cast<unsigned char>(bytes[line + i]));
            else
                std::fputs("   ", stdout);
        }
        std::fputs(" |", stdout);
        for (size_t i = 0; i < count; i++) {
            unsigned char byte = static_cast<unsigned char>(bytes[line + i]);
            std::fputc(byte >= 0x20 && byte < 0x7f ? byte : '.', stdout);
        }
        std::fputs("|\n", stdout);
    }
    std::printf("%08lx\n", static_cast<unsigned long>(length));
}

static void print_holder_line(const char* name, bool held)
{
    std::fputs("boite aux lettres ", stdout);
    print_escaped(name, std::strlen(name));
    if (held)
        std::fputs(" : tenue par au moins un processus\n", stdout);
    else
        std::fputs(" : personne ne la tient (l'application qui repond ne tourne pas)\n", stdout);
}

// What holds the exchange lock's name or the lock itself, when it is not an
// ask's.
static const char* foreign_holder(ForeignLockKind kind)
{
    switch (kind) {
    case ForeignLockKind::kEvent:
        return "un evenement";
    case ForeignLockKind::kMapping:
        return "une projection de fichier";
    case ForeignLockKind::kSemaphore:
        return "un semaphore";
    case ForeignLockKind::kTimer:
        return "un minuteur";
    case ForeignLockKind::kRecordLock:
    case ForeignLockKind::kOther:
        break;
    }
    return "un objet d'un autre type";
}

// What an ask would meet at the exchange lock (exchange_lock.h), in words,
// without the line break; nothing for a free lock.
static void print_verdict(ExchangeState state, const ExchangeLockHolder& holder)
{
    switch (state) {
    case ExchangeState::kNone:
        break;
    case ExchangeState::kInProgress:
        std::fputs("un echange d'ask est en cours", stdout);
        break;
    case ExchangeState::kUnusable:
        std::fputs("le verrou d'echange d'ask est inutilisable (acces refuse) : ask echouera",
                   stdout);
        break;
    case ExchangeState::kForeign:
        if (holder.kind == ForeignLockKind::kRecordLock)
            std::printf("le verrou d'echange d'ask est tenu par le processus %ld, qui n'est pas "
                        "un ask : ask echouera",
                        holder.pid);
        else
            std::printf("le nom du verrou d'echange d'ask est pris par %s, qui n'est pas d'ask : "
                        "ask echouera",
                        foreign_holder(holder.kind));
        break;
    case ExchangeState::kUnknown:
        std::fputs("le verrou d'echange d'ask ne dit pas s'il est pris", stdout);
        break;
    }
}

// ask's exchange, seen without taking its lock: a line unless the lock is
// free.
static void print_exchange(const char* name)
{
    ExchangeLockHolder holder;
    ExchangeState state = exchange_state(name, &holder);
    if (state == ExchangeState::kNone)
        return;
    print_verdict(state, holder);
    std::fputc('\n', stdout);
}

// peekbox -f: a line, with the time of day, when an ask exchange starts or
// ends, or the lock becomes unusable or foreign, as the looks see it; false
// when the line can't be written.
static bool follow_exchange(const char* name, ExchangeState* last, ExchangeLockHolder* last_holder)
{
    ExchangeLockHolder holder;
    ExchangeState state = exchange_state(name, &holder);
    if (state == ExchangeState::kUnknown)
        return true;
    if (state == *last && (state != ExchangeState::kForeign ||
                           (holder.kind == last_holder->kind && holder.pid == last_holder->pid)))
        return true;
    bool first = *last == ExchangeState::kUnknown;
    ExchangeState before = *last;
    *last = state;
    *last_holder = holder;
    if (first && state == ExchangeState::kNone)
        return true;
    char time[kTimeOfDaySize];
    time_of_day(time);
    std::printf("%s ", time);
    if (state == ExchangeState::kNone)
        std::fputs(before == ExchangeState::kInProgress ? "fin de l'echange d'ask"
                                                        : "le verrou d'echange d'ask est libre",
                   stdout);
    else if (state == ExchangeState::kInProgress && !first)
        std::fputs("debut d'un echange d'ask", stdout);
    else
        print_verdict(state, holder);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

static int look_once(const Options& options)
{
    MailboxLook look = mailbox_look(options.name, content);
    switch (look.state) {
    case LookState::kBadName:
        if (!options.quiet)
            warn(kBadMailboxName, shown_text(options.name, kShownName));
        return kExitBadCommand;
    case LookState::kRefused:
        if (!options.quiet)
            warn(kRefusedMailbox, shown_text(options.name, kShownName), refusal_text(look.refusal));
        return kExitFailed;
    case LookState::kNobody:
        if (!options.quiet)
            print_holder_line(options.name, false);
        return kExitFailed;
    case LookState::kHeld:
        break;
    }
    if (!options.quiet) {
        print_holder_line(options.name, true);
        print_content(content);
        std::fputc('\n', stdout);
        if (options.dump)
            print_dump(content);
        print_exchange(options.name);
    }
    return kExitDone;
}

static bool same_look(const MailboxLook& a, const MailboxLook& b)
{
    return a.state == b.state && a.refusal == b.refusal;
}

// Prints one line, with the time of day in front, for each change of the
// mailbox: a new content, nobody holding it any more, held again, refused.
// Each line is flushed at once, for whoever reads it as it comes.
static int follow(const Options& options)
{
    catch_stop_requests();
    MailboxLook last;
    ExchangeState last_exchange = ExchangeState::kUnknown;
    ExchangeLockHolder last_holder;
    bool first = true;
    while (!stop_requested()) {
        MailboxLook look = mailbox_look(options.name, content);
        if (look.state == LookState::kBadName) {
            warn(kBadMailboxName, shown_text(options.name, kShownName));
            return kExitBadCommand;
        }
        bool changed = first || !same_look(look, last) ||
                       (look.state == LookState::kHeld &&
                        std::memcmp(content, previous, kMailboxSize) != 0);
        if (changed) {
            char time[kTimeOfDaySize];
            time_of_day(time);
            std::printf("%s ", time);
            switch (look.state) {
            case LookState::kHeld:
                if (first)
                    std::fputs("tenue par au moins un processus, ", stdout);
                else if (last.state != LookState::kHeld)
                    std::fputs("de nouveau tenue, ", stdout);
                print_content(content);
                std::fputc('\n', stdout);
                if (options.dump)
                    print_dump(content);
                std::memcpy(previous, content, kMailboxSize);
                break;
            case LookState::kNobody:
                std::fputs(first ? "personne ne tient la boite aux lettres "
                                 : "personne ne tient plus la boite aux lettres ", stdout);
                print_escaped(options.name, std::strlen(options.name));
                std::fputc('\n', stdout);
                break;
            default:
                std::printf("inutilisable : %s\n", refusal_text(look.refusal));
                break;
            }
            if (std::fflush(stdout) != 0 || std::ferror(stdout))
                return kExitFailed;  // nobody reads any more
            last = look;
            first = false;
        }
        if (!follow_exchange(options.name, &last_exchange, &last_holder))
            return kExitFailed;
        sleep_poll_ms(kFollowIntervalMs);
    }
    return kExitDone;
}

int main(int argc, char** argv)
{
    program_start(kProgram);
    Options options;
    Request request = Request::Look;
    if (!parse_options(argc, argv, &options, &request))
        return usage();
    if (request != Request::Look) {
        int status = request == Request::Help ? help() : version();
        return std::fflush(stdout) != 0 || std::ferror(stdout) ? kExitFailed : status;
    }
    if (options.quiet && options.dump) {
        warn(kQuietWithDump);
        return usage();
    }
    if (options.quiet && options.follow) {
        warn(kQuietWithFollow);
        return usage();
    }
    int status = options.follow ? follow(options) : look_once(options);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return kExitFailed;
    return status;
}
