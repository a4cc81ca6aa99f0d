#include "process.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

double now_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void pause_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string read_whole_file(const std::string& path)
{
    std::string content;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            content.append(chunk, got);
        std::fclose(file);
    }
    return content;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
{
    *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        kill_program(this);
        take_outputs(this, nullptr);
        native = other.native;
        out_path = std::move(other.out_path);
        err_path = std::move(other.err_path);
        owns_out = other.owns_out;
        started = other.started;
        other.native = nullptr;
        other.out_path.clear();
        other.err_path.clear();
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    kill_program(this);
    take_outputs(this, nullptr);
}

void take_outputs(ChildProcess* child, ProcessResult* result)
{
    if (result != nullptr) {
        result->out = read_whole_file(child->out_path);
        result->err = read_whole_file(child->err_path);
    }
    if (child->owns_out && !child->out_path.empty())
        std::remove(child->out_path.c_str());
    if (!child->err_path.empty())
        std::remove(child->err_path.c_str());
    child->out_path.clear();
    child->err_path.clear();
}

ChildProcess start_program(const std::string& path, const std::vector<std::string>& args)
{
    return start_program(path, args, StartOptions());
}

std::string output_so_far(const ChildProcess& child)
{
    return read_whole_file(child.out_path);
}

bool wait_for_output(const ChildProcess& child, const std::string& text, int timeout_ms)
{
    return wait_until([&] { return output_so_far(child).find(text) != std::string::npos; },
                      timeout_ms);
}

ProcessResult run_program(const std::string& path, const std::vector<std::string>& args,
                          int timeout_ms)
{
    ChildProcess child = start_program(path, args);
    return finish_program(&child, timeout_ms);
}

std::string build_dir()
{
    std::string tests = test_program_dir();
    size_t slash = tests.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : tests.substr(0, slash);
}
