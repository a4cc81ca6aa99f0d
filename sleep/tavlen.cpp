// tavlen: sleeps the number of milliseconds given as its first argument, to
// pace a script. Without an argument it prints its usage text.
#include "program.h"
#include "sleep.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

static const char kProgram[] = "tavlen";

// The usage text goes to standard output, byte for byte as scripts have
// always seen it: the banner says "tavlen", the examples "tavler".
static int usage()
{
    std::printf("tavlen 2.0\n\nIl faut un argument, le nb de millisecondes.\n");
    std::printf("exemples : \n");
    std::printf("   tavler  1500\n");
    std::printf("   tavler  60000\n");
    std::printf("   tavler  3600000\n\n");
    return kExitBadCommand;
}

// tavlen takes no options: its first argument is the number, even "-5",
// which is refused as negative; the arguments after it are ignored.
int main(int argc, char** argv)
{
    program_start(kProgram);
    if (argc < 2)
        return usage();

    // The rules of atoi (blanks, one sign, digits up to the first other
    // character, 0 without digits), but saturating instead of wrapping.
    long ms = std::strtol(argv[1], nullptr, 10);
    if (ms < 0) {
        // Sleep() would read -1 as INFINITE: a typo must not hang a script.
        warn("le nombre de millisecondes ne peut pas etre negatif.");
        return kExitBadCommand;
    }
    if (ms > INT_MAX)
        ms = INT_MAX;
    sleep_exact_ms(static_cast<unsigned long>(ms));
    return kExitDone;
}
