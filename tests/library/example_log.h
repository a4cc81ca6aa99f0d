// The exchanges that show that an answering application keeps answering
// while its log can't be written. A log line is written right after each
// reply, so an application that died of it would take the reply with it
// whenever it is the mailbox's only holder.
#ifndef VESKO_TEST_EXAMPLE_LOG_H
#define VESKO_TEST_EXAMPLE_LOG_H

#include "mailbox.h"
#include "process.h"

#include <gtest/gtest.h>

#include <string>

struct TwoAnswers {
    bool first = false;  // the first request was answered in time
    std::string reply;   // the first reply
    ProcessResult sent;  // the second request, through sendreq and waitreply
    ProcessResult waited;
};

// Asks the running host twice: once with this test holding the mailbox too
// (the host is ready once it replies), then through sendreq and waitreply
// with the host as the only holder.
inline TwoAnswers ask_twice(int ready_timeout_ms)
{
    TwoAnswers answers;
    Mailbox box;
    if (!mailbox_open(&box, kMailboxName))
        return answers;
    mailbox_write(&box, "ENVOI:1000000008echo|||un");
    answers.first = wait_until([&] { return std::string(box.view, 7) == "RETURN:"; },
                               ready_timeout_ms);
    answers.reply = box.view;
    mailbox_write(&box, "");
    mailbox_close(&box);
    if (answers.first) {
        answers.sent = run_program(program_path("sendreq"), {"echo", "deux"});
        answers.waited = run_program(program_path("waitreply"), {});
    }
    return answers;
}

inline void expect_both_answered(const TwoAnswers& answers, const std::string& err)
{
    ASSERT_TRUE(answers.first) << "no answer to the first request; standard error:\n" << err;
    EXPECT_EQ(answers.reply, "RETURN:1000000004OKun");
    EXPECT_EQ(answers.sent.exit_code, 0) << answers.sent.err;
    EXPECT_EQ(answers.waited.exit_code, 0) << "the reply was lost; standard error:\n" << err;
    EXPECT_EQ(answers.waited.out, "deux");
}

#endif
