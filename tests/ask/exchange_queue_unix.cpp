// The exchange lock's queue on Linux, seen through F_OFD_GETLK on the
// mailbox's object (exchange_lock.h).
#include "exchange_lock.h"
#include "exchange_queue.h"
#include "object_path.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

// Another description's exclusive lock in [start, start + length): its first
// byte, or -1.
off_t locked_byte(int fd, off_t start, off_t length)
{
    struct flock probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    if (length <= 0 || fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
        return -1;
    return probe.l_start;
}

// The tickets in [start, start + length), each a lock on one byte.
int tickets_in(int fd, off_t start, off_t length)
{
    off_t at = locked_byte(fd, start, length);
    if (at < 0)
        return 0;
    return 1 + tickets_in(fd, start, at - start) + tickets_in(fd, at + 1, start + length - at - 1);
}

}  // namespace

int asks_in_line(const std::string& name)
{
    int fd = shm_open(object_name(name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return -1;
    int count = (locked_byte(fd, kExchangeByte, 1) >= 0 ? 1 : 0) +
                tickets_in(fd, kExchangeQueueStart, kExchangeQueueLength);
    close(fd);
    return count;
}

// posix_spawn keeps an ignored signal ignored in the child.
ChildProcess start_ignoring_interrupt(const std::string& path,
                                      const std::vector<std::string>& args,
                                      const StartOptions& options)
{
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &previous);
    ChildProcess child = start_program(path, args, options);
    sigaction(SIGINT, &previous, nullptr);
    return child;
}

std::vector<LockOccupant> lock_occupants()
{
    return {{"RecordLock", "le verrou d'echange d'ask est tenu par le processus " +
                               std::to_string(getpid()) +
                               ", qui n'est pas un ask : ask echouera\n"}};
}

// A classic record lock belongs to the process, not to a description.
void* occupy_exchange_lock(const std::string& name, size_t)
{
    int fd = shm_open(object_name(name).c_str(), O_RDWR, 0);
    if (fd < 0)
        return nullptr;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kExchangeByte;
    lock.l_len = 1;
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        close(fd);
        return nullptr;
    }
    return new int(fd);
}

void vacate_exchange_lock(void* occupation)
{
    int* fd = static_cast<int*>(occupation);
    close(*fd);
    delete fd;
}
