// Test support: what the mailbox holds once the application has written its
// reply, as one table for every program that reads a reply (waitreply and
// ask), with a column for each: what the program prints, its status, and
// whether it clears the mailbox. A row without a program's column is no
// case of that program's.
#ifndef VESKO_TEST_REPLY_CASES_H
#define VESKO_TEST_REPLY_CASES_H

#include "bytes.h"

#include <optional>
#include <string>
#include <vector>

enum class After { kCleared, kUntouched };

struct ReplyOutcome {
    std::string out = {};  // the payload as given to printf
    int exit_code = 0;
    After after = After::kCleared;
    std::string said = {};  // a part of the diagnostic, when there is one (ask)
};

struct ReplyCase {
    const char* name;
    std::string content;  // what the application writes over the request
    std::optional<ReplyOutcome> waitreply = {};
    std::optional<ReplyOutcome> ask = {};
    const char* ask_timeout = "30";  // ask's -t: short where the timeout must come
};

inline std::vector<ReplyCase> reply_cases()
{
    using namespace std::string_literals;
    using O = ReplyOutcome;
    const O untouched = {.out = "", .exit_code = 0, .after = After::kUntouched};
    const std::string long_payload = std::string(150, 'a') + std::string(150, 'b');
    return {
        {.name = "Ready", .content = "RETURN:1000000005OKabc", .waitreply = O{.out = "abc"},
         .ask = O{.out = "abc"}},
        {.name = "OneCharacter", .content = "RETURN:1000000003OKabc", .waitreply = O{.out = "a"},
         .ask = O{.out = "a"}},
        {.name = "StatusAlone", .content = "RETURN:1000000002OK", .waitreply = untouched,
         .ask = O{.out = ""}},
        // waitreply: never ready, the 200 polls run out (about 10 s). ask:
        // a reply too, but a failed one: nothing printed, the mailbox
        // cleared all the same.
        {.name = "OtherStatus", .content = "RETURN:1000000005KOabc",
         .waitreply = O{.out = "", .exit_code = 1, .after = After::kUntouched},
         .ask = O{.out = "", .exit_code = 1,
                  .said = "le statut \"KO\" et non \"OK\", charge \"abc\"."}},
        {.name = "OtherStatusEscaped", .content = "RETURN:1000000005E1a\nb",
         .ask = O{.out = "", .exit_code = 1,
                  .said = "le statut \"E1\" et non \"OK\", charge \"a\\x0ab\"."}},
        {.name = "OtherStatusNoPayload", .content = "RETURN:1000000002NO",
         .ask = O{.out = "", .exit_code = 1,
                  .said = "le statut \"NO\" et non \"OK\", charge \"\"."}},
        {.name = "OtherStatusLongPayload", .content = "RETURN:1000000302KO" + long_payload,
         .ask = O{.out = "", .exit_code = 1,
                  .said = "charge \"" + std::string(150, 'a') + std::string(50, 'b') +
                          "\" (coupee)."}},
        {.name = "NoDigits", .content = "RETURN:1xxxxxxxxxOKabc", .waitreply = untouched,
         .ask = O{.out = ""}},
        {.name = "NegativeLength", .content = "RETURN:1-00000005OKabc", .waitreply = untouched},
        {.name = "BlanksAndSign", .content = "RETURN:1  +000005OKabc", .waitreply = O{.out = "abc"},
         .ask = O{.out = "abc"}},
        {.name = "FirstDigitNotOne", .content = "RETURN:9000000005OKabc",
         .waitreply = O{.out = "abc"}, .ask = O{.out = "abc"}},
        {.name = "FirstCharacterNotADigit", .content = "RETURN:x000000005OKabc",
         .waitreply = O{.out = "abc"}},
        {.name = "LengthTrustedWhenShorter", .content = "RETURN:1000000005OKabcdef",
         .waitreply = O{.out = "abc"}},
        // ask: shorter than its length says, zeros behind: never whole, so
        // the timeout comes, and the reply stays.
        {.name = "LengthBeyondTheText", .content = "RETURN:1000000050OKabc",
         .waitreply = O{.out = "abc"},
         .ask = O{.out = "", .exit_code = 1, .after = After::kUntouched,
                  .said = "plus courte que sa longueur N = 50."},
         .ask_timeout = "4"},
        {.name = "ZeroByteInsidePayload", .content = "RETURN:1000000009OKab\0cdef"s,
         .waitreply = O{.out = "ab"}, .ask = O{.out = "ab"}},
        {.name = "LengthFarBeyondTheRegion", .content = "RETURN:1999999999OKabc",
         .waitreply = O{.out = "abc"}},
        {.name = "LineBreaksAndEightBitBytes", .content = "RETURN:1000000012OKa\nb\r\ncaf\xe9\n",
         .waitreply = O{.out = "a\nb\r\ncaf\xe9\n"}, .ask = O{.out = "a\nb\r\ncaf\xe9\n"}},
        // 32767 bytes and no terminator anywhere in the region.
        {.name = "FullRegionExactLength", .content = "RETURN:1000032750OK" + kFullPayload,
         .waitreply = O{.out = kFullPayload}, .ask = O{.out = kFullPayload}},
        {.name = "FullRegionLengthFarBeyond", .content = "RETURN:1999999999OK" + kFullPayload,
         .waitreply = O{.out = kFullPayload}, .ask = O{.out = kFullPayload}},
    };
}

// The rows that have a column for the program (&ReplyCase::waitreply,
// &ReplyCase::ask).
inline std::vector<ReplyCase> reply_cases_of(std::optional<ReplyOutcome> ReplyCase::*program)
{
    std::vector<ReplyCase> cases;
    for (ReplyCase& c : reply_cases())
        if (c.*program)
            cases.push_back(c);
    return cases;
}

#endif
