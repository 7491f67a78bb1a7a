/*
 * Starts other programs with fork and exec, and drives the crontab command through them.
 * RunProgram waits for a program to finish, collecting its standard output and error before a
 * deadline. StartDetachedProgram starts a program in a new session and returns once it has
 * started, optionally logging its start and exit code to a file. Both learn of a failed exec
 * through a close-on-exec pipe, which reaches end of file when exec succeeds and carries errno
 * when it fails. TCrontabProgram runs program_ with -l, a file name or -r to read, replace or
 * remove the user's table.
 */
#include "scheduler/CrontabProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

std::string ErrnoText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns a pointer to the text, which need not be buffer, so the return
    // value is what gets used.
    return strerror_r(error, buffer, sizeof(buffer));
}

std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers point into args, which must outlive the vector.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// In a child: standard input from /dev/null, then every descriptor from 3 up closed except
// keep (which must be close-on-exec itself).
void PrepareChildDescriptors(int keep) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        // A descriptor in 0..2 is left open, since closing it would undo a standard stream.
        if (null > STDERR_FILENO) close(null);
    }
    long max = sysconf(_SC_OPEN_MAX);
    // Falls back to 1024 when the limit is unknown, and never goes past 65536.
    for (int fd = 3; fd < (max > 0 ? max : 1024) && fd < 65536; ++fd)
        if (fd != keep) close(fd);
}

// "exit code N" on standard output, as the job line of a cron start writes it; only system
// calls (it runs in a forked child).
void WriteExitCodeLine(int code) {
    char digits[16];
    size_t n = 0;
    // Negative codes are written as 0. Digits are collected lowest first and copied back reversed
    // after the 10 characters of "exit code ", so 127 gives "exit code 127\n".
    unsigned value = code < 0 ? 0u : static_cast<unsigned>(code);
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < sizeof(digits));
    char line[32] = "exit code ";
    size_t length = 10;
    while (n > 0) line[length++] = digits[--n];
    line[length++] = '\n';
    ssize_t ignored = write(STDOUT_FILENO, line, length);
    (void)ignored;
}

void ReadAvailable(int fd, std::string& target, bool& open) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n > 0)
        target.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        open = false;
}

}  // namespace

TProgramResult RunProgram(const std::vector<std::string>& args, int timeoutMs) {
    if (args.empty()) throw EqzException("No program to run");
    int out[2], err[2], exec[2];
    // Close-on-exec keeps these pipes out of the program: dup2 below gives it its own copies as
    // standard output and error, and the exec pipe's write end closes by itself when exec
    // succeeds.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(exec, O_CLOEXEC) != 0)
        throw EqzException("Cannot run " + args[0] + ": " + ErrnoText(errno));
    std::vector<char*> argv = Argv(args);
    pid_t pid = fork();
    if (pid < 0) throw EqzException("Cannot run " + args[0] + ": " + ErrnoText(errno));
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        // Blocked signals survive exec, so the child clears the mask before starting the program.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        PrepareChildDescriptors(exec[1]);
        execvp(argv[0], argv.data());
        int error = errno;
        ssize_t ignored = write(exec[1], &error, sizeof(error));
        (void)ignored;
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // The parent must close its write ends, or the reads below would never see end of file.
    close(exec[1]);
    int execError = 0;
    // Blocks until the child has exec'd (end of file, 0 bytes) or has reported errno from a failed
    // exec.
    bool execFailed = read(exec[0], &execError, sizeof(execError)) == sizeof(execError);
    close(exec[0]);

    TProgramResult result;
    bool outOpen = true, errOpen = true, timedOut = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Runs until both pipes reach end of file, which needs every process holding a write end to
    // close it. A background descendant that keeps one open holds the loop until the deadline.
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        int rc = poll(fds, 2, static_cast<int>(left));
        if (rc < 0 && errno != EINTR) break;
        if (rc <= 0) continue;
        if (fds[0].revents != 0) ReadAvailable(out[0], result.Output, outOpen);
        if (fds[1].revents != 0) ReadAvailable(err[0], result.Errors, errOpen);
    }
    close(out[0]);
    close(err[0]);
    // The program is killed on timeout and reaped in every case, so no zombie is left.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (execFailed) throw EqzException("Cannot run " + args[0] + ": " + ErrnoText(execError));
    if (timedOut) throw EqzException(args[0] + " did not finish in time");
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void StartDetachedProgram(const std::vector<std::string>& args, const std::string& outputFile) {
    if (args.empty()) throw EqzException("No program to run");
    // Formatted before the fork: the child only makes system calls.
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[64] = {};
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S started now\n", &local);
    std::string header = stamp;
    std::string cannotStart = args[0] + " could not be started\n";
    int exec[2];
    if (pipe2(exec, O_CLOEXEC) != 0)
        throw EqzException("Cannot start " + args[0] + ": " + ErrnoText(errno));
    std::vector<char*> argv = Argv(args);
    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        close(exec[0]);
        close(exec[1]);
        throw EqzException("Cannot start " + args[0] + ": " + ErrnoText(error));
    }
    if (pid == 0) {
        // The first child starts a new session, forks the real worker and exits at once. The
        // worker is thereby orphaned, and the caller's waitpid below returns promptly.
        setsid();
        pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        int out = -1;
        if (!outputFile.empty()) {
            // Opened for appending, created with mode 0600 if absent. O_NOFOLLOW makes the open
            // fail on a symbolic link; on any failure the output goes to /dev/null and no exit
            // code is recorded.
            out = open(outputFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
            if (out >= 0) {
                ssize_t ignored = write(out, header.data(), header.size());
                (void)ignored;
            }
        }
        bool recorded = out >= 0;
        if (out < 0) out = open("/dev/null", O_RDWR);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        PrepareChildDescriptors(exec[1]);
        // An ignored signal stays ignored across exec, so SIGPIPE handling is reset to the
        // default.
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // With an output file this process stays to append the exit code when the program
        // ends, as a cron job's line does: every start leaves its outcome in the job log.
        pid_t program = recorded ? fork() : 0;
        if (program == 0) {
            // execv takes argv[0] as a path and does not search PATH, unlike execvp in RunProgram.
            // A failure is reported both through the pipe and as a line in the output file.
            execv(argv[0], argv.data());
            int error = errno;
            ssize_t ignored = write(exec[1], &error, sizeof(error));
            ignored = write(STDERR_FILENO, cannotStart.data(), cannotStart.size());
            (void)ignored;
            _exit(127);
        }
        if (program < 0) {
            int error = errno;
            ssize_t ignored = write(exec[1], &error, sizeof(error));
            (void)ignored;
            // When the watcher cannot fork, the caller receives that errno through the pipe.
            _exit(1);
        }
        close(exec[1]);
        int status = 0;
        while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        // A program ended by a signal is logged as 128 plus the signal number, as a shell reports
        // it.
        WriteExitCodeLine(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        _exit(0);
    }
    close(exec[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n;
    do {
        // Returns once every write end is closed or an errno arrives: the watcher closes its copy,
        // and the program's copy closes on exec. The caller thereby learns whether exec succeeded.
        n = read(exec[0], &execError, sizeof(execError));
    } while (n < 0 && errno == EINTR);
    close(exec[0]);
    if (n == sizeof(execError))
        throw EqzException("Cannot start " + args[0] + ": " + ErrnoText(execError));
    // Status 1 from the first child means the worker's fork failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw EqzException("Cannot start " + args[0] + ": fork failed");
}

std::string TCrontabProgram::Read() const {
    TProgramResult result = RunProgram({program_, "-l"});
    if (result.ExitCode == 0) return result.Output;
    // When the user has no table, crontab -l fails with "no crontab for"; that is read as an empty
    // table.
    if (ContainsText(result.Errors, "no crontab for")) return {};
    throw EqzException(Format("\"%s -l\" failed (exit code %d): %s", program_, result.ExitCode,
                              Trim(result.Errors)));
}

void TCrontabProgram::Write(const std::string& text) const {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmora-crontab-XXXXXX").string();
    // mkstemp replaces XXXXXX in place, so pattern then names the created file.
    int fd = mkstemp(pattern.data());  // created with mode 0600
    if (fd < 0) throw EqzException("Cannot create a temporary file: " + ErrnoText(errno));
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = errno;
            close(fd);
            unlink(pattern.c_str());
            throw EqzException("Cannot write " + pattern + ": " + ErrnoText(error));
        }
        written += static_cast<size_t>(n);
    }
    close(fd);
    TProgramResult result;
    try {
        // Given a file name, program_ installs that file as the user's table. The temporary file
        // is unlinked on every path.
        result = RunProgram({program_, pattern});
    } catch (...) {
        unlink(pattern.c_str());
        throw;
    }
    unlink(pattern.c_str());
    if (result.ExitCode != 0)
        throw EqzException(Format("\"%s\" refused the new table (exit code %d): %s", program_,
                                  result.ExitCode, Trim(result.Errors + " " + result.Output)));
}

void TCrontabProgram::Remove() const {
    TProgramResult result = RunProgram({program_, "-r"});
    // Having no crontab to remove counts as success.
    if (result.ExitCode != 0 && !ContainsText(result.Errors, "no crontab for"))
        throw EqzException(Format("\"%s -r\" failed (exit code %d): %s", program_, result.ExitCode,
                                  Trim(result.Errors)));
}
