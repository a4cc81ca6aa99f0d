// vesko_host: a host of the installed library, for the packaging tests.
//
//   vesko_host check         both slots on one private mailbox: prints
//                            "vesko ok" and exits 0 when they see the same
//                            bytes, as the library promises
//   vesko_host answer COUNT  opens "vesko", prints "pret", answers COUNT
//                            requests with their tail ("echo" answers), and
//                            ends once waitreply has taken the last reply
//
// It uses vesko.h and the library alone, linked by name, as a user's host
// would; the plain and decorated names are the library's business.
#include "vesko.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

const int kRegionSize = 32767;
const int kBodyOffset = 16;  // "ENVOI:" and the ten-digit length field

char current[kRegionSize + 1];
char previous[kRegionSize + 1];
char reply[kRegionSize + 1];

void pause_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double now_seconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

int check()
{
    const char name[] = "vesko-host-check";
    Open(name);
    Open2(name);
    SetSharedMem("abc");
    char seen[8];
    std::memset(seen, 'x', sizeof seen);
    GetSharedMem2(seen, sizeof seen);
    bool shared = std::memcmp(seen, "abc\0\0\0\0\0", sizeof seen) == 0;

    SetSharedMem2("");
    std::memset(seen, 'x', sizeof seen);
    GetSharedMem(seen, sizeof seen);
    bool cleared = std::memcmp(seen, "\0\0\0\0\0\0\0\0", sizeof seen) == 0;
    Close2();
    Close();

    if (!shared || !cleared) {
        std::fprintf(stderr, "vesko_host: les deux emplacements ne voient pas les memes octets.\n");
        return 1;
    }
    std::printf("vesko ok\n");
    return 0;
}

// Answers the request in text with its tail, when text is a whole request.
bool answer_request(const char* text)
{
    if (std::strncmp(text, "ENVOI:", 6) != 0 || std::strlen(text) < kBodyOffset)
        return false;
    const char* separator = std::strstr(text + kBodyOffset, "|||");
    if (separator == nullptr)
        return false;
    const char* tail = separator + 3;
    std::snprintf(reply, sizeof reply, "RETURN:%ldOK%s",
                  1000000000L + 2 + static_cast<long>(std::strlen(tail)), tail);
    SetSharedMem(reply);
    return true;
}

int answer(int count)
{
    Open("vesko");
    std::printf("pret\n");
    std::fflush(stdout);

    // A request is taken once it has stayed the same over two polls, so a
    // half-written one is never answered.
    int answered = 0;
    double deadline = now_seconds() + 60;
    while (answered < count && now_seconds() < deadline) {
        GetSharedMem(current, kRegionSize);
        if (std::memcmp(current, previous, kRegionSize) != 0) {
            std::memcpy(previous, current, kRegionSize);
        } else if (answer_request(current)) {
            answered++;
            // Hold the mailbox until waitreply has taken the reply (it
            // clears the region), or the reply would die with this process.
            double taken_by = now_seconds() + 30;
            do {
                pause_ms(20);
                GetSharedMem(current, kRegionSize);
            } while (std::strncmp(current, "RETURN:", 7) == 0 && now_seconds() < taken_by);
            std::memcpy(previous, current, kRegionSize);
        }
        pause_ms(20);
    }
    Close();
    std::printf("%d requete(s) traitee(s)\n", answered);
    return answered == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "check") == 0)
        return check();
    if (argc == 3 && std::strcmp(argv[1], "answer") == 0)
        return answer(std::atoi(argv[2]));
    std::fprintf(stderr, "usage : vesko_host check | vesko_host answer NOMBRE\n");
    return 2;
}
