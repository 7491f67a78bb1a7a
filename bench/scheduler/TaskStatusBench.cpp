// The morning board of a bureau: "velmora-tw-task status" over 1,000 task folders (half
// imports, half exports, over 100 companies, three runs each, every one scheduled in the
// crontab; a tenth did not start this morning, a tenth failed with a message) with every
// service down: the board asks none. Prints the wall-clock time of the command, its time per
// task and its ratio to the program's bare start (--version); exits 1 when the board takes
// longer than the limit (1 second by default, --limit SECONDS) or misses a task.
#include <fcntl.h>
#include <fmt/core.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchTaskFolders.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kTasks = 1000;
constexpr int kCompanies = 100;
constexpr int kRunsPerTask = 3;

// Runs the program with args and the extra environment, its output into outputFile; the wall
// time in seconds, or a negative number when it failed.
double TimedRun(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, const std::string& outputFile) {
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(env);
    for (char** e = environ; *e != nullptr; ++e) envStore.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

size_t CountLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return static_cast<size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
    double limit = 1.0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            fmt::print("Usage: bench_task_status [--limit SECONDS]\n");
            return 0;
        }
        if (arg == "--limit" && i + 1 < argc && std::atof(argv[i + 1]) > 0) {
            limit = std::atof(argv[++i]);
            continue;
        }
        fmt::print(stderr, "bench_task_status: unknown argument {}\n", arg);
        return 2;
    }
    TBenchTaskFolders folders(kTasks, kCompanies, kRunsPerTask);
    // This morning: a tenth did not start, a tenth failed with a message.
    for (int i = 0; i < kTasks; ++i) {
        fs::path dir = folders.Store().TaskDirByGUID(folders.Guids()[i]);
        if (i % 10 == 0)
            std::ofstream(dir / "job.log")
                << "2026-12-14 06:00:00 started\nTask " << folders.Guids()[i]
                << " did not run: the settings database is damaged\nexit code 3\n";
        if (i % 10 == 1) {
            fs::path run = dir / "Results" / "2026-12-14-060001";
            fs::create_directories(run);
            std::ofstream(run / "status") << "2\r\nThe payroll server did not answer\r\n";
        }
    }
    fs::path root = folders.Root();
    std::ofstream(root / "bench.red") << "[Directories]\nSchedulerData=" << root.string() << "/\n";
    fs::path tool = fs::path(fs::read_symlink("/proc/self/exe")).parent_path() / "velmora-tw-task";
    std::vector<std::string> env{"VELMORA_REDIRECTION_FILE=" + (root / "bench.red").string(),
                                 "VELMORA_CRONTAB_PROGRAM=" + folders.CrontabProgram(),
                                 "XDG_CONFIG_HOME=" + (root / "config").string()};
    std::string output = (root / "status.txt").string();
    double bare = TimedRun(tool.string(), {"--version"}, env, output);
    double board = TimedRun(tool.string(), {"status", "--format", "csv"}, env, output);
    size_t lines = CountLines(output);
    bool ok = bare > 0 && board > 0 && lines == kTasks + 1;

    fmt::print("tasks on the board:      {}\n", lines > 0 ? lines - 1 : 0);
    fmt::print("status:                  {:.3f} s\n", board);
    fmt::print("per task:                {:.3f} ms\n", board * 1000 / kTasks);
    fmt::print("status / bare start:     {:.1f}\n", bare > 0 ? board / bare : 0.0);
    fmt::print("within {:.1f} s:            {}\n", limit, ok && board <= limit ? "yes" : "NO");
    return ok && board <= limit ? 0 : 1;
}
