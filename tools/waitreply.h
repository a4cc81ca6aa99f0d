// How long waitreply waits for a reply, in one place for waitreply and for
// the tests that time an exchange against its polls.
#ifndef VESKO_WAITREPLY_H
#define VESKO_WAITREPLY_H

// waitreply polls at most kReplyPolls times, sleeping kPollIntervalMs after
// each poll, about 10 seconds in all.
constexpr unsigned kPollIntervalMs = 50;
constexpr int kReplyPolls = 200;

#endif
