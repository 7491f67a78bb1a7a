/*
 * Measurement helpers for the benchmarks. CpuSeconds and StatusKb read this process's processor
 * time and memory figures. ReadPositiveNumber checks size arguments. RunThisProgram starts the
 * same executable again with new arguments and collects what the child writes to standard output.
 */
#include "BenchMeasure.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

extern char** environ;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For example, tv_sec 2 and tv_nsec 500000000 give 2.5 seconds.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

bool ReadPositiveNumber(const char* text, unsigned long& value) {
    // Requiring a leading digit refuses the blanks, "+" and "-" that strtoul would otherwise
    // accept; it would wrap "-5" to a huge value. errno catches overflow, *end refuses trailing
    // text such as "12k", and the last test refuses "0".
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && *end == 0 && value > 0;
}

bool RunThisProgram(const std::vector<std::string>& args, std::string& output) {
    char exe[4096];
    // readlink does not add a terminating zero, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = 0;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed so that read sees end of file once the child exits.
    // The child's copy of the read end is closed through the file actions.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    output.clear();
    char buffer[256];
    // All output is read before waitpid: a child that filled the pipe would otherwise block while
    // the parent waited for it.
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
