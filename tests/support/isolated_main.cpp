// vesko_isolated COMMAND [ARG...]: runs one native test in a /dev/shm of its
// own, so that its mailboxes ("vesko" included) never meet those of another
// test run or of any other program of the user, and vanish with the test.
// CTest starts every native test through it. It says on standard error
// which isolation the test got; where the machine allows no private mount
// namespace, the test runs on the machine's /dev/shm, and the CTest resource
// lock on "vesko" is all that keeps the tests of one run apart.
#include "isolation.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vesko_isolated COMMAND [ARG...]\n");
        return 2;
    }
    std::string why;
    bool isolated = enter_private_shm(0, &why);
    // Test discovery lists the tests of a program: no word about it then.
    bool listing = argc > 2 && std::strcmp(argv[2], "--gtest_list_tests") == 0;
    if (!listing) {
        if (isolated)
            std::fprintf(stderr, "isolation: a private /dev/shm (%s)\n",
                         geteuid() == 0 ? "mount namespace" : "user and mount namespaces");
        else
            std::fprintf(stderr, "isolation: none, the machine's /dev/shm and the resource lock (%s)\n",
                         why.c_str());
    }
    // For a test that measures what /dev/shm holds (isolation.h).
    setenv(kPrivateShmVariable, isolated ? "1" : "0", 1);
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "vesko_isolated: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
