// peekbox tells what the other programs see: its report comes from the
// region's text as they read it, no field of it can fake the verdict, a
// name that no mailbox can have is a bad command line on every platform, and
// a bad command line says what is wrong with it.
#include "mailbox.h"
#include "printed.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

ProcessResult peekbox(const std::vector<std::string>& args)
{
    return run_program(program_path("peekbox"), args);
}

// This test's own mailbox name: each test runs in a process of its own.
std::string name_of_this_test()
{
    std::string name = "vesko-test-sees-";
    name += testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name;
}

struct SeenCase {
    const char* name;
    std::string bytes;  // the region's first bytes, zeros behind them
    std::string line;   // the content line, without its line break
};

class PeekboxSees : public testing::TestWithParam<SeenCase> {};

TEST_P(PeekboxSees, WhatTheOtherProgramsRead)
{
    const SeenCase& c = GetParam();
    std::string name = name_of_this_test();
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, name.c_str()));
    std::memcpy(box.view, c.bytes.data(), c.bytes.size());
    ProcessResult result = peekbox({name});
    mailbox_close(&box);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, as_printed("boite aux lettres " + name +
                                     " : tenue par au moins un processus\n" + c.line + "\n"));
    EXPECT_EQ(result.err, "");
}

const char kBehind[] = " ; derriere l'octet nul de l'offset ";
const char kUnread[] = ", des octets qu'aucun programme ne lit";

INSTANTIATE_TEST_SUITE_P(
    Regions, PeekboxSees,
    testing::Values(
        // Nothing behind the text's first zero byte counts: waitreply sees
        // "RETURN:" alone here, never ready.
        SeenCase{"ReplyKeywordThenAZeroByte", "RETURN:\0" "000000009OKbonjour"s,
                 "contenu : une reponse, longueur \"\" : N = 0, statut \"\", charge \"\", pas "
                 "prete pour waitreply (seul le statut OK l'est)"s + kBehind + "7" + kUnread},
        SeenCase{"ReplyPayloadWithAZeroByte", "RETURN:1000000009OKbon\0jour"s,
                 "contenu : une reponse, longueur \"1000000009\" : N = 9, statut \"OK\", charge "
                 "\"bon\", prete pour waitreply, qui l'imprime jusqu'au premier octet nul (N en "
                 "annonce 7 octets)"s + kBehind + "22" + kUnread},
        SeenCase{"ReplyShorterThanItsN", "RETURN:1000000009OKbon",
                 "contenu : une reponse, longueur \"1000000009\" : N = 9, statut \"OK\", charge "
                 "\"bon\", prete pour waitreply, qui l'imprime jusqu'au premier octet nul (N en "
                 "annonce 7 octets)"},
        SeenCase{"RequestWithAZeroByte", "ENVOI:1000000009abc|||d\0ef"s,
                 "contenu : une requete, longueur \"1000000009\" : annonce 9 octets, le corps en "
                 "a 7 (ne concorde pas), tete \"abc\", queue \"d\""s + kBehind + "23" + kUnread},
        SeenCase{"EmptyTextBytesBehind", "\0junk"s,
                 "contenu : vide"s + kBehind + "0" + kUnread},
        // A double quote inside a quoted field is escaped, so that no field
        // can close its quotes and fake what follows.
        SeenCase{"QuoteInPayload", "RETURN:1000000026OKx\", prete pour waitreply",
                 "contenu : une reponse, longueur \"1000000026\" : N = 26, statut \"OK\", charge "
                 "\"x\\x22, prete pour waitreply\", prete pour waitreply"},
        SeenCase{"QuoteInStatus", "RETURN:1000000004\"Kab",
                 "contenu : une reponse, longueur \"1000000004\" : N = 4, statut \"\\x22K\", "
                 "charge \"ab\", pas prete pour waitreply (seul le statut OK l'est)"},
        SeenCase{"QuoteInReplyLength", "RETURN:1\"00000004OKab",
                 "contenu : une reponse, longueur \"1\\x2200000004\" : N = 0, statut \"OK\", "
                 "charge \"\", prete pour waitreply, qui n'imprimera rien et la laissera"},
        SeenCase{"QuotesInRequest", "ENVOI:1000000009a\"b|||\"c\"",
                 "contenu : une requete, longueur \"1000000009\" : annonce 9 octets, le corps en "
                 "a 9, tete \"a\\x22b\", queue \"\\x22c\\x22\""},
        SeenCase{"QuoteInRequestWithoutSeparator", "ENVOI:1000000002\"\"",
                 "contenu : une requete, longueur \"1000000002\" : annonce 2 octets, le corps en "
                 "a 2, corps sans ||| : \"\\x22\\x22\""},
        SeenCase{"QuoteInOtherBytes", "x\"y", "contenu : autre chose, 3 octets : \"x\\x22y\""}),
    [](const testing::TestParamInfo<SeenCase>& info) { return std::string(info.param.name); });

const std::string kBadName = "peekbox: nom de boite aux lettres impossible : \"";

// Windows refuses object names of 260 characters or more; on Linux the
// object's name is too long long before. Either way, and with -f too, a
// bad name: status 2 at once, and the same diagnostic, the name cut to 128
// characters.
TEST(PeekboxNames, TooLongIsABadNameOnEveryPlatform)
{
    for (size_t length : {260, 300, 5000}) {
        std::string name(length, 'n');
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{name}, {"-f", name}, {"-q", name}}) {
            SCOPED_TRACE(std::to_string(length) + " " + args[0]);
            ProcessResult result = peekbox(args);
            EXPECT_FALSE(result.timed_out);
            EXPECT_EQ(result.exit_code, 2);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, args[0] == "-q" ? ""
                                                  : as_printed(kBadName + name.substr(0, 128) +
                                                               "\".\n"));
        }
    }
}

#ifdef _WIN32
// The longest name Windows takes is an ordinary one.
TEST(PeekboxNames, TwoHundredFiftyNineCharactersAreAName)
{
    std::string name(259, 'n');
    ProcessResult result = peekbox({name});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(result.err, "");
}
#endif

const std::string kUsage =
    "usage : peekbox [-q | -x] [NOM]\n"
    "        peekbox -f [-x] [NOM]\n";

struct CommandLineCase {
    std::vector<std::string> args;
    std::string err;  // what comes before the usage
};

// The usage offers only the combinations that peekbox takes, and an
// option it doesn't know is named (escaped, as every byte shown): a letter
// alone, a long option whole.
TEST(PeekboxCommandLine, SaysWhatIsWrongThenTheUsage)
{
    const CommandLineCase cases[] = {
        {{"-y"}, "peekbox: option inconnue : -y.\n"},
        {{"-qy", "nom"}, "peekbox: option inconnue : -y.\n"},
        {{"--z"}, "peekbox: option inconnue : --z.\n"},
        {{"--helpz"}, "peekbox: option inconnue : --helpz.\n"},
        {{"--help=1"}, "peekbox: option inconnue : --help=1.\n"},
        {{"-\x01"}, "peekbox: option inconnue : -\\x01.\n"},
        {{"-\""}, "peekbox: option inconnue : -\\x22.\n"},
        {{"-q", "-x"}, "peekbox: -q ne va pas avec -x.\n"},
        {{"-fq"}, "peekbox: -q ne va pas avec -f.\n"},
        {{"un", "deux"}, ""},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ProcessResult result = peekbox(c.args);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, as_printed(c.err + kUsage));
    }
}

// The help and the version go to standard output with status 0, whatever
// other options come with them; the help begins with the usage.
TEST(PeekboxCommandLine, HelpAndVersionGoToStandardOutput)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"-q", "--help"}, {"-xh", "nom"}}) {
        SCOPED_TRACE(args[0]);
        ProcessResult result = peekbox(args);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind(as_printed(kUsage), 0), 0u) << result.out;
        EXPECT_NE(result.out.find("--version"), std::string::npos) << result.out;
    }
    ProcessResult version = peekbox({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, as_printed("peekbox (vesko) " VESKO_VERSION "\n"));
}

}  // namespace
