// Test support: the body rule, as one table for every program that builds
// a request (sendreq and ask): command lines and the exact request each
// posts, and the command lines whose body is too long, which post nothing.
#ifndef VESKO_TEST_REQUEST_CASES_H
#define VESKO_TEST_REQUEST_CASES_H

#include <string>
#include <vector>

struct RequestCase {
    std::vector<std::string> args;
    std::string request;
};

inline std::vector<RequestCase> request_cases()
{
    const std::string head96(96, 'h');
    const std::string tail95(95, 't');
    return {
        {{"abc"}, "ENVOI:1000000006abc|||"},
        {{"abc", "de", "f"}, "ENVOI:1000000009abc|||def"},
        {{"a b", "c"}, "ENVOI:1000000007a b|||c"},
        {{""}, "ENVOI:1000000003|||"},
        {{"*"}, "ENVOI:1000000004*|||"},
        {{"a\"b", "c\\d", "e f\\"}, "ENVOI:1000000013a\"b|||c\\de f\\"},
        {{"echo", "caf\xe9", "\x01\x7f"}, "ENVOI:1000000013echo|||caf\xe9\x01\x7f"},
        {{head96}, "ENVOI:1000000099" + head96 + "|||"},
        {{"h", tail95}, "ENVOI:1000000099h|||" + tail95},
    };
}

// 100 characters and more: one over the limit by the head, by the tail,
// and far over it.
inline std::vector<std::vector<std::string>> overlong_command_lines()
{
    return {{std::string(97, 'h')}, {"h", std::string(95, 't'), "t"}, {std::string(5000, 'x')}};
}

#endif
