#include "seed.h"

#include "process.h"

#include <cstdio>
#include <cstdlib>

unsigned run_seed()
{
    static const unsigned seed = [] {
        const char* given = std::getenv("VESKO_TEST_SEED");
        unsigned chosen = given != nullptr && *given != '\0'
                              ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                              : static_cast<unsigned>(now_seconds() * 1000);
        std::printf("random seed %u (VESKO_TEST_SEED=%u replays it)\n", chosen, chosen);
        std::fflush(stdout);
        return chosen;
    }();
    return seed;
}
