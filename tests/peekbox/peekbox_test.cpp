// peekbox end to end: this test process holds a mailbox of its own name,
// puts exact bytes into it, runs the real program and compares what it
// printed, its status, and that the mailbox is as it was.
#include "bytes.h"
#include "foreign.h"
#include "mailbox.h"
#include "printed.h"
#include "process.h"
#include "vesko_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Starts the real peekbox as a child process and compares its output, its error output and its
// exit status with exact texts. Most tests hold a mailbox themselves, through the Peekbox fixture
// or a local Mailbox, while others leave it to a mailbox_peer child, whose end lets the region go.
// Two parameterized suites cover the content line and the hex dump. The tests of -f start a
// Follower that keeps running, and poll its growing output through wait_line and followed_lines.
// There, each change to the mailbox waits until the line for the one before has appeared.
ProcessResult peekbox(const std::vector<std::string>& args)
{
    return run_program(program_path("peekbox"), args);
}

// First line of a report on a held mailbox; the content line comes right behind it.
std::string held_line(const std::string& name)
{
    return "boite aux lettres " + name + " : tenue par au moins un processus\n";
}

// Here the line is the whole report, and the status is 1. With -f, peekbox words the same state
// differently.
std::string nobody_line(const std::string& name)
{
    return "boite aux lettres " + name +
           " : personne ne la tient (l'application qui repond ne tourne pas)\n";
}

// The fixture keeps box_ open from SetUp to TearDown, so the peekbox run finds a holder and the
// region outlives the run. Tests that need a mailbox without a holder use the PeekboxAlone suite
// instead.
class Peekbox : public testing::Test {
protected:
    void SetUp() override
    {
        name_ = unique_name("peekbox");
        ASSERT_TRUE(mailbox_open(&box_, name_.c_str()));
    }
    void TearDown() override { mailbox_close(&box_); }
    std::string name_;
    Mailbox box_;
};

struct ContentCase {
    const char* name;
    std::string bytes;
    std::string line;  // the content line, without its line break
};

// GoogleTest builds the test's name from this, so each case needs a name of its own, made of
// letters, digits or underscores.
std::string content_case_name(const testing::TestParamInfo<ContentCase>& info)
{
    return info.param.name;
}

class PeekboxShows : public Peekbox, public testing::WithParamInterface<ContentCase> {};

TEST_P(PeekboxShows, WhatTheMailboxHoldsAndChangesNothing)
{
    const ContentCase& c = GetParam();
    put_content(box_, c.bytes);
    // Taken after the content is in place and before peekbox starts, so a difference afterwards
    // can't come from the test's own write.
    std::string before = region(box_);
    ProcessResult result = peekbox({name_});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, as_printed(held_line(name_) + c.line + "\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(region(box_), before);
}

// Longer than the 64 bytes that the report quotes, so its case checks both the cut and the full
// count of 100.
const std::string kLongOther(100, 'o');

// The length field holds 1000000000 plus a count. A request counts its whole body:
// "echo|||bonjour" is 4 + 3 + 7 = 14. A reply counts status and payload: "OK" and "bonjour" make
// 9, and N = 4 leaves two bytes of payload, "ab" out of "abcdef". A field below the base gives a
// negative count: 5 - 1000000000 = -999999995. Counts are of raw bytes, not of their escapes: the
// body of RequestEscaped is 3 + 3 + 3 = 9 bytes.
INSTANTIATE_TEST_SUITE_P(
    Contents, PeekboxShows,
    testing::Values(
        ContentCase{"Empty", "", "contenu : vide"},
        ContentCase{"Request", "ENVOI:1000000014echo|||bonjour",
                    "contenu : une requete, longueur \"1000000014\" : annonce 14 octets, le corps "
                    "en a 14, tete \"echo\", queue \"bonjour\""},
        ContentCase{"RequestAnnouncingMore", "ENVOI:1000000020abc|||de",
                    "contenu : une requete, longueur \"1000000020\" : annonce 20 octets, le corps "
                    "en a 8 (ne concorde pas), tete \"abc\", queue \"de\""},
        ContentCase{"RequestWithoutSeparator", "ENVOI:1000000003abc",
                    "contenu : une requete, longueur \"1000000003\" : annonce 3 octets, le corps "
                    "en a 3, corps sans ||| : \"abc\""},
        ContentCase{"RequestFieldBelowTheBase", "ENVOI:0000000005abc|||",
                    "contenu : une requete, longueur \"0000000005\" : annonce -999999995 octets, "
                    "le corps en a 6 (ne concorde pas), tete \"abc\", queue \"\""},
        ContentCase{"RequestEscaped", "ENVOI:1000000009a\\b|||\x01\xe9\n",
                    "contenu : une requete, longueur \"1000000009\" : annonce 9 octets, le corps "
                    "en a 9, tete \"a\\\\b\", queue \"\\x01\\xe9\\x0a\""},
        ContentCase{"Reply", "RETURN:1000000009OKbonjour",
                    "contenu : une reponse, longueur \"1000000009\" : N = 9, statut \"OK\", "
                    "charge \"bonjour\", prete pour waitreply"},
        ContentCase{"ReplyWithoutPayload", "RETURN:1000000002OK",
                    "contenu : une reponse, longueur \"1000000002\" : N = 2, statut \"OK\", "
                    "charge \"\", prete pour waitreply, qui n'imprimera rien et la laissera"},
        ContentCase{"ReplyOtherStatus", "RETURN:1000000005KOa\tb",
                    "contenu : une reponse, longueur \"1000000005\" : N = 5, statut \"KO\", "
                    "charge \"a\\x09b\", pas prete pour waitreply (seul le statut OK l'est)"},
        ContentCase{"ReplyCutByN", "RETURN:1000000004OKabcdef",
                    "contenu : une reponse, longueur \"1000000004\" : N = 4, statut \"OK\", "
                    "charge \"ab\", prete pour waitreply"},
        ContentCase{"ReplyFillingTheRegion", "RETURN:1999999999OK" + kFullPayload,
                    "contenu : une reponse, longueur \"1999999999\" : N = 999999999, statut "
                    "\"OK\", charge \"" + kFullPayload + "\", prete pour waitreply"},
        ContentCase{"OtherBytes", "etranger\x7f",
                    "contenu : autre chose, 9 octets : \"etranger\\x7f\""},
        ContentCase{"OtherBytesLong", kLongOther,
                    "contenu : autre chose, 100 octets, qui commencent par \"" +
                        kLongOther.substr(0, 64) + "\""},
        ContentCase{"EmptyTextBytesBehind", "\0junk"s,
                    "contenu : vide ; derriere l'octet nul de l'offset 0, des octets qu'aucun "
                    "programme ne lit"}),
    content_case_name);

struct DumpCase {
    const char* name;
    std::string bytes;
    std::string dump;
};

std::string dump_case_name(const testing::TestParamInfo<DumpCase>& info)
{
    return info.param.name;
}

class PeekboxDumps : public Peekbox, public testing::WithParamInterface<DumpCase> {};

TEST_P(PeekboxDumps, TheRegionUpToItsLastNonZeroByte)
{
    const DumpCase& c = GetParam();
    put_content(box_, c.bytes);
    ProcessResult result = peekbox({"-x", name_});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The second search starts behind the first line break. Without a first one, npos + 1 wraps to
    // 0 and the search fails again, so the assertion below catches an output of fewer than two
    // lines.
    std::string out = result.out;
    // The dump follows the holder line and the content line.
    size_t second = out.find('\n', out.find('\n') + 1);
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_EQ(out.substr(second + 1), as_printed(c.dump));
}

// The last row is the number of bytes dumped, in hex: 30 bytes end with 1e. Rows equal to the one
// before collapse into a star: 48 times 'a' is three rows, one printed and two behind the star, so
// 'b' stands at 0x30. Zeros in front of a later byte are dumped too: 3 + 37 + 3 = 43 bytes, 2b.
// The full region has 32767 bytes, so its last row is one byte short, differs from the others and
// is printed. An empty region gives no row at all, not even the count.
INSTANTIATE_TEST_SUITE_P(
    Regions, PeekboxDumps,
    testing::Values(
        DumpCase{"Empty", "", ""},
        DumpCase{"Request", "ENVOI:1000000014echo|||bonjour",
                 "00000000  45 4e 56 4f 49 3a 31 30  30 30 30 30 30 30 31 34  |ENVOI:1000000014|\n"
                 "00000010  65 63 68 6f 7c 7c 7c 62  6f 6e 6a 6f 75 72        |echo|||bonjour|\n"
                 "0000001e\n"},
        DumpCase{"ShortLineAndUnprintable", "a\x01\xff",
                 "00000000  61 01 ff                                          |a..|\n"
                 "00000003\n"},
        DumpCase{"ExactlyOneLine", "0123456789abcdef",
                 "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|\n"
                 "00000010\n"},
        DumpCase{"RepeatedLinesAsAStar", std::string(48, 'a') + "b",
                 "00000000  61 61 61 61 61 61 61 61  61 61 61 61 61 61 61 61  |aaaaaaaaaaaaaaaa|\n"
                 "*\n"
                 "00000030  62                                                |b|\n"
                 "00000031\n"},
        DumpCase{"BytesBehindTheText", "abc"s + std::string(37, '\0') + "xyz",
                 "00000000  61 62 63 00 00 00 00 00  00 00 00 00 00 00 00 00  |abc.............|\n"
                 "00000010  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
                 "00000020  00 00 00 00 00 00 00 00  78 79 7a                 |........xyz|\n"
                 "0000002b\n"},
        DumpCase{"WholeRegion", std::string(kMailboxSize, 'z'),
                 "00000000  7a 7a 7a 7a 7a 7a 7a 7a  7a 7a 7a 7a 7a 7a 7a 7a  |zzzzzzzzzzzzzzzz|\n"
                 "*\n"
                 "00007ff0  7a 7a 7a 7a 7a 7a 7a 7a  7a 7a 7a 7a 7a 7a 7a     |zzzzzzzzzzzzzzz|\n"
                 "00007fff\n"}),
    dump_case_name);

// With -q the status is the whole answer: 0 for a held mailbox, 1 both for an absent one and for
// one that can't be used. Even the diagnostic for the unusable one, which goes to the error output
// without -q, must be gone.
TEST_F(Peekbox, QuietSaysItWithTheStatusAlone)
{
    put_content(box_, "RETURN:1000000005OKabc");
    ProcessResult held = peekbox({"-q", name_});
    EXPECT_EQ(held.exit_code, 0);
    EXPECT_EQ(held.out, "");
    EXPECT_EQ(held.err, "");

    ProcessResult absent = peekbox({"-q", unique_name("peekbox-absent")});
    EXPECT_EQ(absent.exit_code, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_EQ(absent.err, "");

    ForeignObject foreign;
    std::string foreign_name = unique_name("peekbox-foreign");
    ASSERT_TRUE(make_foreign_object(&foreign, foreign_name));
    ProcessResult refused = peekbox({"-q", foreign_name});
    remove_foreign_object(&foreign);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "");
}

TEST(PeekboxAlone, NobodyHoldsAnAbsentMailbox)
{
    std::string name = unique_name("peekbox");
    ProcessResult result = peekbox({name});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, as_printed(nobody_line(name)));
    EXPECT_EQ(result.err, "");
    // Looks again from this process: had peekbox created the mailbox by asking for it, and had it
    // stayed, the state would differ.
    EXPECT_EQ(mailbox_look(name.c_str(), nullptr).state, LookState::kNobody);
}

// The reason peekbox gives for each foreign object, by the object's name
// (foreign_kind_name), as the user reads it.
const std::map<std::string, std::string> kRefusalWords = {
    {"OpenToOthers", "d'autres utilisateurs peuvent y acceder"},
    {"AnotherUsers", "elle appartient a un autre utilisateur"},
    {"WrongSizeHeld", "elle n'a pas 32767 octets utilisables"},
    {"Symlink", "c'est un lien symbolique"},
    {"Fifo", "ce n'est pas une memoire partagee"},
    {"TooSmall", "elle n'a pas 32767 octets utilisables"},
    {"Event", "ce n'est pas une memoire partagee"},
    {"Reserved", "elle n'a pas 32767 octets utilisables"},
    {"ReadOnlyHeld", "elle ne peut pas etre ouverte pour y ecrire"},
    {"ReadOnly", "elle ne peut pas etre ouverte pour y ecrire"},
    {"Image", "ce n'est pas une memoire partagee"},
};

// Goes through the kinds that foreign_kinds() lists. The diagnostic must name the mailbox and the
// reason, nothing may reach standard output although -x asks for a dump, and the object's text
// must be as it was made.
TEST(PeekboxAlone, ForeignObjectIsRefusedAndNamedAndLeftAlone)
{
    for (ForeignKind kind : foreign_kinds()) {
        SCOPED_TRACE(foreign_kind_name(kind));
        std::string name = unique_name(std::string("peekbox-") + foreign_kind_name(kind));
        ForeignObject foreign;
        // A kind that can't be made here is reported as left out and doesn't fail the test.
        if (!make_foreign_object(&foreign, name, kind)) {
            say_left_out(kind);
            continue;
        }
        ProcessResult result = peekbox({"-x", name});
        // Read before the object is removed; the comparison at the end of the loop needs it.
        std::string after = foreign_object_text(foreign);
        remove_foreign_object(&foreign);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        // With at(), a kind that has no entry in the table throws and fails the test, where
        // operator[] wouldn't even compile on a const map.
        EXPECT_EQ(result.err, as_printed("peekbox: la boite aux lettres " + name +
                                         " est inutilisable : " +
                                         kRefusalWords.at(foreign_kind_name(kind)) + ".\n"));
        EXPECT_EQ(after, foreign.text);
    }
}

// The options -q and -x exclude each other in either order, apart or in one argument. Here it is
// enough that the usage appears somewhere in the error output.
TEST(PeekboxAlone, BadCommandLines)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "-x"}, {"-qx"}, {"-xq", "nom"}, {"-y"}, {"--z"},
          {"un", "deux"}}) {
        ProcessResult result = peekbox(args);
        EXPECT_EQ(result.exit_code, 2) << args[0];
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage : peekbox"), std::string::npos) << result.err;
    }
    // An empty argument counts as a name, and a bad one: it isn't taken for a name left out. The
    // exact comparison also shows that no usage follows this diagnostic.
    ProcessResult empty_name = peekbox({""});
    EXPECT_EQ(empty_name.exit_code, 2);
    EXPECT_EQ(empty_name.out, "");
    EXPECT_EQ(empty_name.err,
              as_printed("peekbox: nom de boite aux lettres impossible : \"\".\n"));
}

TEST(PeekboxAlone, DashDashEndsTheOptions)
{
    // The leading dash is the point of the test: without "--" in front, this name would be read as
    // options.
    std::string name = "-vesko-test-peekbox-dash";
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    mailbox_write(&box, "");
    ProcessResult result = peekbox({"-q", "--", name});
    mailbox_close(&box);
    EXPECT_EQ(result.exit_code, 0) << result.err;
}

// peekbox keeps nothing alive: once the last holder has left, the region
// is gone although peekbox looked at it while it was held.
TEST(PeekboxAlone, ChangesNeitherContentNorLifetime)
{
    // The child is the one holder, so its end alone decides when the region goes. This process
    // must not open the mailbox before then.
    std::string name = unique_name("peekbox");
    ChildProcess holder = start_program(test_program_path("mailbox_peer"),
                                        {"hold", name, "3000", "ENVOI:1000000003|||"});
    // Looking before the child says it is ready could find no mailbox yet.
    ASSERT_TRUE(wait_until([&] { return output_so_far(holder) == as_printed("ready\n"); }, 20000));
    ProcessResult seen = peekbox({"-x", name});
    // Waits for the holder's end; only then does the second look tell whether the first one kept
    // the region alive.
    ProcessResult left = finish_program(&holder);
    EXPECT_EQ(left.exit_code, 0);
    EXPECT_EQ(seen.exit_code, 0) << seen.err;
    EXPECT_NE(seen.out.find("une requete"), std::string::npos) << seen.out;

    ProcessResult after = peekbox({name});
    EXPECT_EQ(after.exit_code, 1);
    EXPECT_EQ(after.out, as_printed(nobody_line(name)));
    // Opening makes a new region when the old one is gone. Had the old one survived, "ENVOI:"
    // would still stand at its start instead of zeros.
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    EXPECT_EQ(std::string(box.view, kMailboxSize), std::string(kMailboxSize, '\0'));
    mailbox_close(&box);
}

// peekbox -f: one line per change, each behind the time of day.

// The lines written so far, each without its line break and with its time
// of day ("HH:MM:SS.mmm ") taken off; a line without one stays whole, so
// that it shows in a failure.
std::vector<std::string> followed_lines(const std::string& out)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A last line without its line break is left out: the follower may still be writing it, and a
    // later call sees it whole.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = out.substr(start, end - start);
        // On Windows, a program's text output ends its lines with "\r\n".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The time and its space take 13 characters, so "12:34:56.789 contenu : vide" becomes
        // "contenu : vide". The length test comes first, which keeps the indexes below within the
        // line. A time with nothing behind it counts as untimed.
        bool timed = line.size() > 13 && line[2] == ':' && line[5] == ':' && line[8] == '.' &&
                     line[12] == ' ';
        for (int i : {0, 1, 3, 4, 6, 7, 9, 10, 11})
            timed = timed && line[i] >= '0' && line[i] <= '9';
        // The words put in front of an untimed line keep it from equalling an expected one.
        lines.push_back(timed ? line.substr(13) : "sans heure : " + line);
    }
    return lines;
}

// A peekbox -f run that ends with the test, failed assertions included.
struct Follower {
    explicit Follower(const std::vector<std::string>& args)
        : child(start_program(program_path("peekbox"), args))
    {
    }
    // Following has no end of its own here, so the child must be killed. As a destructor, this
    // also runs when a failed ASSERT returns from the test early.
    ~Follower() { kill_program(&child); }
    ChildProcess child;
};

// Compares whole lines, without their times. It parses all the output again at each call, so
// polling needs no state of its own, and from is an index into the lines since the start.
bool has_line(const ChildProcess& follower, const std::string& line, int from = 0)
{
    std::vector<std::string> lines = followed_lines(output_so_far(follower));
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i] == line)
            return true;
    return false;
}

// Waits until the follower has written line (at index from or later).
bool wait_line(const ChildProcess& follower, const std::string& line, int from = 0)
{
    return wait_until([&] { return has_line(follower, line, from); }, 20000);
}

// True when expected appears in lines in this order, other lines between
// them allowed: a look may catch a text half written, as any reader can.
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    // Index of the next expected line. It moves on by one per match, so a line expected twice must
    // appear twice. For lines A, x, B and expected A, B it goes 1, 1, 2, and 2 is the full count.
    size_t next = 0;
    for (const std::string& line : lines)
        if (next < expected.size() && line == expected[next])
            next++;
    return next == expected.size();
}

// True when the lines say that the region is held again and then show
// content: on the same line, or on a later one when the look that found the
// region held came before its holder's write was whole (an empty region, or
// a text half written).
bool held_again_with(const std::vector<std::string>& lines, const std::string& content)
{
    const std::string again = "de nouveau tenue, ";
    // rfind with position 0 matches at the start of the line alone, so this is a test for the
    // prefix.
    auto held = std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(again, 0) == 0; });
    // Must come before the next statement, which dereferences held and steps past it.
    if (held == lines.end())
        return false;
    // Takes the first such line. Content on a later line stands there without the prefix, so the
    // two comparisons differ.
    return *held == again + content || std::find(held + 1, lines.end(), content) != lines.end();
}

// Used in failure messages, to show all the lines seen at once.
std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// The content part of a line, without time or holder part, so the same text serves wait_line,
// in_order and held_again_with.
const std::string kRequestLine =
    "contenu : une requete, longueur \"1000000014\" : annonce 14 octets, le corps en a 14, tete "
    "\"echo\", queue \"bonjour\"";
const std::string kReplyLine =
    "contenu : une reponse, longueur \"1000000009\" : N = 9, statut \"OK\", charge "
    "\"bonjour\", prete pour waitreply";

TEST_F(Peekbox, FollowShowsAWholeExchangeInOrder)
{
    Follower run({"-f", name_});
    const ChildProcess& follower = run.child;
    // The fixture already holds the mailbox when the follower starts, so its first line tells the
    // holder and the content together.
    const std::string first = "tenue par au moins un processus, contenu : vide";
    ASSERT_TRUE(wait_line(follower, first)) << output_so_far(follower);
    // Each write waits for the line of the one before. Written at once, the texts could replace
    // each other between two looks, and the follower would have nothing to show for the lost one.
    mailbox_write(&box_, "ENVOI:1000000014echo|||bonjour");
    ASSERT_TRUE(wait_line(follower, kRequestLine)) << output_so_far(follower);
    mailbox_write(&box_, "RETURN:1000000009OKbonjour");
    ASSERT_TRUE(wait_line(follower, kReplyLine)) << output_so_far(follower);
    mailbox_write(&box_, "");
    // The opening line ends in the same words but isn't equal to this one, and the search starts
    // behind it.
    ASSERT_TRUE(wait_line(follower, "contenu : vide", 1)) << output_so_far(follower);
    // Nothing changes any more: no more lines.
    size_t lines_then = followed_lines(output_so_far(follower)).size();
    // Gives the follower time for several lines it shouldn't write; the count taken before the
    // pause must still hold after it.
    pause_ms(300);
    std::vector<std::string> lines = followed_lines(output_so_far(follower));

    EXPECT_TRUE(in_order(lines, {first, kRequestLine, kReplyLine, "contenu : vide"}))
        << joined(lines);
    EXPECT_EQ(lines.size(), lines_then) << joined(lines);
    // Half-written texts may add lines, so the total isn't fixed, but two neighbours must still
    // differ.
    for (size_t i = 1; i < lines.size(); i++)
        EXPECT_NE(lines[i], lines[i - 1]) << "a line without a change";
}

TEST_F(Peekbox, FollowWithDumpShowsEachNewContentInHex)
{
    Follower run({"-f", "-x", name_});
    const ChildProcess& follower = run.child;
    ASSERT_TRUE(wait_line(follower, "tenue par au moins un processus, contenu : vide"))
        << output_so_far(follower);
    mailbox_write(&box_, "ENVOI:1000000014echo|||bonjour");
    // Waits for the dump's closing row, not for the content line: the dump comes behind that line,
    // and reading too early could catch it half printed.
    ASSERT_TRUE(wait_until(
        [&] { return output_so_far(follower).find(as_printed("0000001e\n")) != std::string::npos; },
        20000))
        << output_so_far(follower);
    std::string out = output_so_far(follower);
    // The rows must follow the content line directly and carry no time of their own.
    std::string dump = as_printed(
        kRequestLine + "\n" +
        "00000000  45 4e 56 4f 49 3a 31 30  30 30 30 30 30 30 31 34  |ENVOI:1000000014|\n"
        "00000010  65 63 68 6f 7c 7c 7c 62  6f 6e 6a 6f 75 72        |echo|||bonjour|\n"
        "0000001e\n");
    EXPECT_NE(out.find(dump), std::string::npos) << out;
}

// Following keeps nothing alive: when the last holder leaves, the region
// is gone, and peekbox -f says so; it says so too when it is back.
TEST(PeekboxAlone, FollowSeesTheRegionGoWithItsLastHolder)
{
    std::string name = unique_name("peekbox");
    // Started while nobody holds the mailbox, so its opening line reports that, and the later
    // holder counts as a return.
    Follower run({"-f", name});
    const ChildProcess& follower = run.child;
    ASSERT_TRUE(wait_line(follower, "personne ne tient la boite aux lettres " + name))
        << output_so_far(follower);
    // Held for long enough that a follower slowed by a loaded machine sees it.
    ChildProcess holder = start_program(test_program_path("mailbox_peer"),
                                        {"hold", name, "5000", "ENVOI:1000000014echo|||bonjour"});
    EXPECT_TRUE(wait_until(
        [&] { return held_again_with(followed_lines(output_so_far(follower)), kRequestLine); },
        20000))
        << output_so_far(follower);
    ProcessResult left = finish_program(&holder);
    EXPECT_EQ(left.exit_code, 0);
    // This line differs from the opening one by the word "plus", so the comparison of whole lines
    // can't mistake the first for it.
    EXPECT_TRUE(wait_line(follower, "personne ne tient plus la boite aux lettres " + name))
        << output_so_far(follower);

    // The region really went: a new one starts from zeros.
    Mailbox box;
    // The follower is still running here, so the zeros also show that its looking didn't keep the
    // old region.
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    EXPECT_EQ(std::string(box.view, kMailboxSize), std::string(kMailboxSize, '\0'));
    EXPECT_TRUE(wait_line(follower, "de nouveau tenue, contenu : vide"))
        << output_so_far(follower);
    mailbox_close(&box);
}

// The pair is refused in either order, in one argument, and with -x added. Status 2 and the usage
// must come with nothing on standard output, so no following has begun.
TEST(PeekboxAlone, FollowRefusesQuiet)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "-f"}, {"-fq"}, {"-f", "-q", "-x"}}) {
        ProcessResult result = peekbox(args);
        EXPECT_EQ(result.exit_code, 2) << args[0];
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage : peekbox"), std::string::npos) << result.err;
    }
}

}  // namespace
