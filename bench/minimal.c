/* The baseline of the whole-process benchmarks: a C program that does
 * nothing, built and linked the platform's default way. Each argument, if
 * any, is a sleep of that many milliseconds through nanosleep, the call the
 * programs sleep with: "minimal 50" measures what a 50 ms hold really costs
 * on this machine, wake-up latency included. */
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        long ms = atol(argv[i]);
        struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    return 0;
}
