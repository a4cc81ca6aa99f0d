// Why an exchange failed, as sendreq, waitreply and ask say it: every case
// end to end, with the exact texts, against the mailbox "vesko" that this
// test process holds or leaves alone. A foreign object under the name is
// the fault tests' Foreign table (fault_test.cpp), over every party.
#include "bytes.h"
#include "mailbox.h"
#include "printed.h"
#include "timings.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Setup {
    kNobody,  // nobody else holds "vesko"
    kHeld,    // this process holds it, with the case's content
};

struct DiagnosticCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    Setup setup;
    std::string content;
    int exit_code;
    std::string err;  // the exact diagnostic, line break included
};

std::string case_name(const testing::TestParamInfo<DiagnosticCase>& info)
{
    return info.param.name;
}

class Diagnostics : public testing::TestWithParam<DiagnosticCase> {};

TEST_P(Diagnostics, ExactTextAndStatus)
{
    const DiagnosticCase& c = GetParam();
    Mailbox box;
    if (c.setup == Setup::kHeld) {
        ASSERT_TRUE(mailbox_open(&box, kMailboxName));
        put_content(box, c.content);
    }
    ProcessResult result = run_program(program_path(c.program), c.args);
    std::string after = c.setup == Setup::kHeld ? region(box) : "";
    if (c.setup == Setup::kHeld) {
        mailbox_write(&box, "");
        mailbox_close(&box);
    }
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, as_printed(c.err));
    // A failed wait leaves the mailbox as it was, for a later try.
    if (c.setup == Setup::kHeld && std::string(c.program) == "waitreply") {
        EXPECT_EQ(after, text_then_zeros(c.content));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Diagnostics,
    testing::Values(
        DiagnosticCase{.name = "SendreqWithoutAnotherHolder", .program = "sendreq", .args = {"abc"},
                       .setup = Setup::kNobody, .content = "", .exit_code = 1,
                       .err = "sendreq: personne d'autre ne tient la boite aux lettres vesko "
                              "(l'application qui repond ne tourne pas) : la requete est "
                              "perdue.\n"},
        DiagnosticCase{.name = "SendreqWithAnotherHolder", .program = "sendreq", .args = {"abc"},
                       .setup = Setup::kHeld, .content = "", .exit_code = 0, .err = ""},
        DiagnosticCase{.name = "SendreqBodyTooLong", .program = "sendreq",
                       .args = {std::string(97, 'h')}, .setup = Setup::kHeld, .content = "",
                       .exit_code = 2,
                       .err = "sendreq: la requete depasse 99 caracteres, rien n'est envoye.\n"},
        // The 200 polls run out: about 10 seconds each.
        DiagnosticCase{.name = "WaitreplyWithoutAnotherHolder", .program = "waitreply", .args = {},
                       .setup = Setup::kNobody, .content = "", .exit_code = 1,
                       .err = "waitreply: pas de reponse dans le delai : personne d'autre ne "
                              "tient la boite aux lettres vesko (l'application qui repond ne "
                              "tourne pas).\n"},
        DiagnosticCase{.name = "WaitreplyEmpty", .program = "waitreply", .args = {},
                       .setup = Setup::kHeld, .content = "", .exit_code = 1,
                       .err = "waitreply: pas de reponse dans le delai : la boite aux lettres "
                              "est vide.\n"},
        DiagnosticCase{.name = "WaitreplyUnansweredRequest", .program = "waitreply", .args = {},
                       .setup = Setup::kHeld, .content = "ENVOI:1000000006abc|||", .exit_code = 1,
                       .err = "waitreply: pas de reponse dans le delai : la boite aux lettres "
                              "contient une requete sans reponse.\n"},
        DiagnosticCase{.name = "WaitreplyOtherStatus", .program = "waitreply", .args = {},
                       .setup = Setup::kHeld, .content = "RETURN:1000000005KOabc", .exit_code = 1,
                       .err = "waitreply: pas de reponse dans le delai : la reponse a le statut "
                              "\"KO\" et non \"OK\".\n"},
        DiagnosticCase{.name = "WaitreplyOtherText", .program = "waitreply", .args = {},
                       .setup = Setup::kHeld, .content = "etranger\x01\\ plus long que dix-neuf",
                       .exit_code = 1,
                       .err = "waitreply: pas de reponse dans le delai : la boite aux lettres "
                              "contient autre chose, qui commence par \"etranger\\x01\\\\ plus "
                              "lon\".\n"},
        DiagnosticCase{.name = "AskWithoutAnotherHolder", .program = "ask", .args = {"abc"},
                       .setup = Setup::kNobody, .content = "", .exit_code = 1,
                       .err = "ask: personne d'autre ne tient la boite aux lettres vesko "
                              "(l'application qui repond ne tourne pas) : rien n'est "
                              "envoye.\n"},
        DiagnosticCase{.name = "AskBodyTooLong", .program = "ask",
                       .args = {std::string(97, 'h')}, .setup = Setup::kHeld, .content = "",
                       .exit_code = 2,
                       .err = "ask: la requete depasse 99 caracteres, rien n'est envoye.\n"},
        DiagnosticCase{.name = "AskNoTime", .program = "ask", .args = {"-t", "0", "abc"},
                       .setup = Setup::kHeld, .content = "", .exit_code = 2,
                       .err = "ask: delai impossible : \"0\" (un nombre de secondes, decimales "
                              "permises).\nusage : ask [-t SECONDES] [--] TETE [QUEUE ...]\n"
                              "        ask -h | --help | --version\n"},
        // A double quote in a quoted field is escaped like any other byte.
        DiagnosticCase{.name = "WaitreplyOtherStatusWithAQuote", .program = "waitreply",
                       .args = {}, .setup = Setup::kHeld, .content = "RETURN:1000000005\"Kabc",
                       .exit_code = 1,
                       .err = "waitreply: pas de reponse dans le delai : la reponse a le statut "
                              "\"\\x22K\" et non \"OK\".\n"},
        DiagnosticCase{.name = "WaitreplyOtherTextWithAQuote", .program = "waitreply",
                       .args = {}, .setup = Setup::kHeld, .content = "x\" et non \"OK\"",
                       .exit_code = 1,
                       .err = "waitreply: pas de reponse dans le delai : la boite aux lettres "
                              "contient autre chose, qui commence par \"x\\x22 et non "
                              "\\x22OK\\x22\".\n"}),
    case_name);

// A ready reply that only the last poll's snapshot saw: that snapshot is
// never tested. Nobody can tell from outside when a run makes its last
// snapshot, so several runs start a few milliseconds apart and the reply is
// written where the middle one's last snapshot falls, as a first run, which
// started earlier and sees nothing, shows how long a whole run lasts. The
// reply has no payload, so that a run that takes it leaves it for the
// others.
TEST(DiagnosticsTiming, ReadyReplyInTheLastPollIsLeftForTheNextRun)
{
    const std::string empty =
        "waitreply: pas de reponse dans le delai : la boite aux lettres est vide.\n";
    const std::string too_late =
        "waitreply: une reponse prete est arrivee au dernier sondage : relancez waitreply pour "
        "la recuperer.\n";
    const std::string reply = "RETURN:1000000002OK";
    const int kRuns = 12;
    const int kSpacingMs = 10;
    // The runs of a round take their last snapshots over about this long.
    const double kRoundSpread = kRuns * kSpacingMs / 1000.0;
    const int kRounds = 5;

    // The moment comes from a pilot run's length. On a loaded machine run
    // lengths vary by more than a poll, so it is searched for: after a round
    // whose runs all ended before the reply, the next writes it earlier;
    // after one whose runs all saw it in an earlier poll, later.
    Mailbox box;
    ASSERT_TRUE(mailbox_open(&box, kMailboxName));
    int left_for_next = 0;
    double shift = 0;
    for (int round = 0; round < kRounds && left_for_next == 0; round++) {
        mailbox_write(&box, "");
        ChildProcess pilot = start_program(program_path("waitreply"), {});
        pause_ms(500);
        std::vector<ChildProcess> runs;
        std::vector<double> starts;
        for (int i = 0; i < kRuns; i++) {
            starts.push_back(now_seconds());
            runs.push_back(start_program(program_path("waitreply"), {}));
            pause_ms(kSpacingMs);
        }
        ProcessResult first = finish_program(&pilot);
        EXPECT_EQ(first.exit_code, 1);
        EXPECT_EQ(first.err, as_printed(empty));
        // A run's last snapshot comes about one poll before its end, the one
        // before that about two polls before it.
        double write_at =
            starts[kRuns / 2] + first.seconds - 1.5 * kPollIntervalMs / 1000.0 + shift;
        while (now_seconds() < write_at)
            pause_ms(1);
        mailbox_write(&box, reply.c_str());

        int saw_it = 0;
        int ended_before = 0;
        for (ChildProcess& run : runs) {
            ProcessResult result = finish_program(&run);
            EXPECT_EQ(result.out, "");
            if (result.exit_code == 0) {
                EXPECT_EQ(result.err, "");  // it saw the reply in an earlier poll
                saw_it++;
                continue;
            }
            EXPECT_EQ(result.exit_code, 1);
            if (result.err == as_printed(too_late)) {
                left_for_next++;
            } else {
                EXPECT_EQ(result.err, as_printed(empty));  // it ended before the reply
                ended_before++;
            }
        }
        EXPECT_EQ(std::string(box.view, reply.size() + 1), reply + '\0');
        if (saw_it == 0)
            shift -= kRoundSpread;
        else if (ended_before == 0)
            shift += kRoundSpread;
    }
    mailbox_write(&box, "");
    mailbox_close(&box);
    EXPECT_GE(left_for_next, 1) << "no run had the reply in its last snapshot only";
}

}  // namespace
