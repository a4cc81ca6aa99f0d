// Linux side of the example: dlopen/dlsym and POSIX signals.
#ifndef _WIN32

#include "host.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <string>

static volatile sig_atomic_t stop_flag = 0;

static void on_stop_signal(int)
{
    stop_flag = 1;
}

void fill_closed_standard_streams()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this very one, since those below are open.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0)
            close(opened);
    }
}

// The build tree puts the program in bin/ and the library in lib/.
static std::string library_beside_program()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    self[length] = '\0';
    std::string path(self);
    return path.substr(0, path.find_last_of('/')) + "/../lib/libvesko.so";
}

template <typename Function>
static bool find(void* module, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(module, name));
    return *function != nullptr;
}

bool load_vesko(VeskoLibrary* library)
{
    *library = VeskoLibrary();
    std::string beside = library_beside_program();
    void* module = beside.empty() ? nullptr : dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        module = dlopen("libvesko.so", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return false;
    if (!find(module, "Open", &library->open) || !find(module, "Close", &library->close) ||
        !find(module, "GetSharedMem", &library->get_shared_mem) ||
        !find(module, "SetSharedMem", &library->set_shared_mem)) {
        dlclose(module);
        *library = VeskoLibrary();
        return false;
    }
    library->module = module;
    return true;
}

void unload_vesko(VeskoLibrary* library)
{
    if (library->module != nullptr)
        dlclose(library->module);
    *library = VeskoLibrary();
}

void catch_stop_requests()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested()
{
    return stop_flag != 0;
}

#endif
