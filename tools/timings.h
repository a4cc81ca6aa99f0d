// The programs' timings, in one place for the programs and for the tests
// that time an exchange against them: how long each waits, and the pauses
// between its looks at the mailbox.
#ifndef VESKO_TIMINGS_H
#define VESKO_TIMINGS_H

// waitreply polls at most kReplyPolls times, sleeping kPollIntervalMs after
// each poll, about 10 seconds in all.
constexpr unsigned kPollIntervalMs = 50;
constexpr int kReplyPolls = 200;

// sendreq: how long it holds the mailbox after posting, so that the request
// survives a moment without any other holder.
constexpr unsigned kRequestHoldMs = 50;

// ask: the wait for the reply when -t is not given, as waitreply's polls
// (10 seconds).
constexpr long long kDefaultTimeoutMs = static_cast<long long>(kReplyPolls) * kPollIntervalMs;

// ask: the pause between two looks at the mailbox.
constexpr unsigned kLookIntervalMs = 1;

// ask: how often a wait checks that somebody else still holds the mailbox.
constexpr long long kHolderCheckMs = 50;

// ask: a leftover that is neither a request nor a whole reply (a reply whose
// writer stopped in the middle, other bytes) is discarded once it has read
// the same for this long.
constexpr long long kSettleMs = 100;

// ask: the least time it waits on a leftover request before, running out,
// it clears it for the next ask.
constexpr long long kLeftoverPatienceMs = 1000;

// peekbox -f: the pause between two looks. Short enough to see every step of
// an exchange, whose programs poll every 50 ms; Windows rounds it up to its
// timer tick, about 16 ms.
constexpr unsigned kFollowIntervalMs = 10;

#endif
