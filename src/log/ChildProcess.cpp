/*
 * Runs external programs through posix_spawn with an argument array. RunChildProcess wires pipes
 * to the child's standard input and to its combined standard output and error, exchanges data with
 * it through poll, and waits for it. The detached variants start the program in a new session with
 * input from /dev/null. Their output goes either to /dev/null, or to an unnamed temporary file
 * that is read once the program ends within a grace period. Any child that is not waited for
 * synchronously is reaped by a detached thread, so no zombie is left.
 */
#include "log/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

extern char** environ;

namespace {

class TPipe {
  public:
    TPipe() {
        // O_CLOEXEC keeps the pipe ends out of the executed program. Only the copies that adddup2
        // makes as descriptors 0, 1 and 2 lose the flag and survive exec.
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            throw EqzException(Format("Cannot create a pipe: %s", std::strerror(errno)));
    }
    ~TPipe() {
        CloseRead();
        CloseWrite();
    }
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

  private:
    // Resetting to -1 makes closing idempotent, so early CloseRead or CloseWrite calls and the
    // destructor never close a descriptor twice.
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

// Writes the input and reads the output at the same time, so that neither side can block the
// other whatever their sizes.
std::string Exchange(TPipe& in, TPipe& out, const std::string& input) {
    std::string output;
    size_t written = 0;
    // With nothing to send, the child gets end-of-file at once. Closing the write end also sets
    // Write() to -1, so the poll below watches only the output pipe.
    if (input.empty()) in.CloseWrite();
    ::fcntl(in.Write(), F_SETFL, O_NONBLOCK);
    char buffer[4096];
    while (true) {
        // When the input pipe is closed, count is 1 and poll ignores the second entry.
        pollfd fds[2] = {{out.Read(), POLLIN, 0}, {in.Write(), POLLOUT, 0}};
        nfds_t count = in.Write() >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::write(in.Write(), input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // A hard write error, such as EPIPE from a child that has stopped reading (SIGPIPE is
            // blocked by the caller), counts as everything written, so the input side is closed
            // instead of retried forever.
            if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
            if (written >= input.size()) in.CloseWrite();
        }
        // POLLHUP is included so the child's exit is noticed. The following read then returns 0,
        // which ends the loop. The read does not block because poll reported the descriptor ready.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(out.Read(), buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                break;
            }
        }
    }
    // Closes the input when the loop left early, such as on a poll error, so the child is not left
    // waiting on its standard input.
    in.CloseWrite();
    return output;
}

// SIGPIPE is held back while writing to a program that may have ended already.
class TBlockSigPipe {
  public:
    TBlockSigPipe() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    // Any SIGPIPE raised while blocked is pending. The zero timeout drains each pending one
    // without waiting, so none is delivered when the previous mask is restored.
    ~TBlockSigPipe() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        timespec zero{0, 0};
        while (sigtimedwait(&set, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

  private:
    sigset_t previous_;
};

}  // namespace

TChildProcessResult RunChildProcess(const std::vector<std::string>& args, const std::string& input,
                                    const std::string& workDir) {
    if (args.empty()) throw EqzException("No program to run");
    TPipe in, out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and error both go to the one pipe, so their text is interleaved in the order the
    // child writes it.
    posix_spawn_file_actions_adddup2(&actions, in.Read(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.Write(), 1);
    posix_spawn_file_actions_adddup2(&actions, out.Write(), 2);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    std::vector<char*> argv;
    // exec does not modify the strings; the pointers stay valid because args outlives the spawn.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The caller may block signals (a task run blocks its stop signals, and SIGPIPE is
    // blocked below); the child starts with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    // Constructed before the spawn, so SIGPIPE is blocked for the whole exchange; the child is
    // unaffected because its mask is set to empty above.
    TBlockSigPipe noSigPipe;
    pid_t child = 0;
    int error = posix_spawnp(&child, args[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw EqzException(Format("Cannot run %s: %s", args[0], std::strerror(error)));
    // The parent must drop its copy of the output write end, or read would never see end-of-file
    // while the parent itself holds the pipe open.
    in.CloseRead();
    out.CloseWrite();

    TChildProcessResult result;
    result.Output = Exchange(in, out, input);
    int status = 0;
    // Retried on EINTR so a signal does not leave the child unreaped and the status unread.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// Starts the program in a session of its own (no terminal, no signals of the window's
// session), its standard input from /dev/null and its output where `output` says (-1:
// /dev/null). Raises when the program cannot start.
pid_t SpawnInOwnSession(const std::vector<std::string>& args, int output) {
    if (args.empty()) throw EqzException("No program to run");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null, so the program never reads the caller's input or a terminal;
    // POSIX_SPAWN_SETSID below gives it a session of its own.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output < 0) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_adddup2(&actions, output, 2);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int error = posix_spawnp(&child, args[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw EqzException(Format("Cannot run %s: %s", args[0], std::strerror(error)));
    return child;
}

}  // namespace

void StartDetachedProcess(const std::vector<std::string>& args) {
    pid_t child = SpawnInOwnSession(args, -1);
    // The detached thread only reaps the child, so an ended program does not remain a zombie; its
    // status is discarded.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::optional<TChildProcessResult> StartDetachedProcessAndWait(const std::vector<std::string>& args,
                                                               int graceMs) {
    if (args.empty()) throw EqzException("No program to run");
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmora-child-XXXXXX").string();
    // O_CLOEXEC keeps this descriptor out of the program except as its descriptors 1 and 2. The
    // unlink right after leaves the file without a name; the open descriptors keep it alive.
    int output = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (output < 0) throw EqzException(Format("Cannot run %s: %s", args[0], std::strerror(errno)));
    ::unlink(pattern.c_str());
    pid_t child = 0;
    try {
        child = SpawnInOwnSession(args, output);
    } catch (...) {
        ::close(output);
        throw;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    int status = 0;
    pid_t ended = 0;
    // waitpid runs before the deadline check, so even with graceMs zero or negative the child is
    // checked once. With graceMs 500 it is polled about every 20 ms, at most about 25 times.
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        ::close(output);
        std::thread([child] {
            int rest = 0;
            while (::waitpid(child, &rest, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return std::nullopt;
    }
    TChildProcessResult result;
    // An ended value of -1, a waitpid error, also gives exit code -1, but the output written so
    // far is still read.
    result.ExitCode = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[4096];
    ssize_t n;
    off_t offset = 0;
    // pread reads from offset 0 without using the file offset, which the child's descriptors 1 and
    // 2 share and have left at the end of the file.
    while ((n = ::pread(output, buffer, sizeof buffer, offset)) > 0) {
        result.Output.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    ::close(output);
    return result;
}
