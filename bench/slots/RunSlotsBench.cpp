// A bureau's morning: many task runs started at the same moment against the simulators, with
// a few run slots, against the same runs one after another.
//
//   build/bench_run_slots [--runs N] [--slots K] [--waiting W] [--no-sequential]
//
// First W runs wait while the benchmark holds every slot (started 50 at a time): the processor
// time and context switches they cost while they wait, their memory, and that a stop (SIGTERM)
// ends each with status 3. Then N runs start at once, half timeclock imports of the same lines into
// one batch, half employee exports, all for one company: the most payroll sessions open at once
// (logged in and not yet logged out; must not exceed K), imports that landed (one: the import
// ledger refuses the same lines again) and refused, the peak total memory, the time until the
// last run ends, and that every run ended with its own status and results. The same runs one
// after another give the memory of one run. Exits 1 when a check fails. Every process it
// starts ends with it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchMeasure.h"
#include "common/ConnectionSettings.h"
#include "common/SettingsRegistry.h"
#include "scheduler/RunSlotPolicy.h"
#include "scheduler/RunSlots.h"
#include "scheduler/ScheduledTask.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "support/MiniJson.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/import/TCImportOptions.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// No run may take longer than this; the bench then stops everything and fails.
constexpr auto kPhaseLimit = std::chrono::minutes(30);
constexpr auto kSampleInterval = std::chrono::milliseconds(100);
constexpr size_t kStartBatch = 50;

TVelCompanyDef Harbor() {
    TVelCompanyDef company;
    company.ClNbr = 2;
    company.CoNbr = 21;
    company.CustomCompanyNumber = "HF01";
    company.Name = "HF01 company";
    company.CustomClientNumber = "C200";
    company.ClientName = "C200 client";
    return company;
}

// Harbor's open batch in the period of the site's punches.
const char* const kHarborBatch =
    R"({"key": "batches", "rows": [{"CL_NBR": 2, "PR_NBR": 2101, "PR_BATCH_NBR": 6001,
        "PERIOD_BEGIN_DATE": "2026-11-29", "PERIOD_END_DATE": "2026-12-12", "ChecksCount": 10,
        "EarningsCount": 0}]})";

struct TOptions {
    int Runs = 200;
    int Slots = 4;
    int Waiting = 1000;
    bool Sequential = true;
};

const char* const kUsage =
    "usage: bench_run_slots [--runs N] [--slots K] [--waiting W] [--no-sequential]\n"
    "  W runs wait while every slot is taken (their processor time and memory), then N runs\n"
    "  start at once with K run slots, then one after another (defaults: N 200, K 4, W 1000)\n";

// nullopt: --help was asked for.
std::optional<TOptions> ParseOptions(int argc, char** argv) {
    TOptions options;
    auto number = [&](int& i, int& value) {
        unsigned long n = 0;
        if (i + 1 >= argc || !ReadPositiveNumber(argv[i + 1], n) || n > 100000)
            throw std::runtime_error(std::string(argv[i]) + " needs a whole number from 1\n" +
                                     kUsage);
        value = int(n);
        ++i;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return std::nullopt;
        if (arg == "--runs") {
            number(i, options.Runs);
        } else if (arg == "--slots") {
            number(i, options.Slots);
        } else if (arg == "--waiting") {
            number(i, options.Waiting);
        } else if (arg == "--no-sequential") {
            options.Sequential = false;
        } else {
            throw std::runtime_error("unknown argument " + arg + "\n" + kUsage);
        }
    }
    return options;
}

// Pss and Rss of a process in kB (0 when it is gone).
std::pair<long, long> Memory(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long pss = 0, rss = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long value = 0;
        if (!(fields >> name >> value)) continue;  // the first line names the mapping range
        if (name == "Pss:") pss = value;
        if (name == "Rss:") rss = value;
    }
    return {pss, rss};
}

pid_t Start(const std::string& program, const std::string& argument,
            const std::vector<std::string>& env) {
    std::vector<std::string> args{program, argument};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(env);
    for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    return pid;
}

struct TPhase {
    double Seconds = 0;  // from the first start until the last run ended
    long PeakPssKb = 0, PeakRssKb = 0;
    int PeakProcesses = 0;
    std::vector<int> ExitCodes;  // per task, -1 for a signal
};

// Runs every task once, at most `together` at a time, sampling memory meanwhile.
TPhase RunAll(const std::vector<IScheduledTaskPtr>& tasks, int together, const std::string& program,
              const std::vector<std::string>& env) {
    TPhase phase;
    phase.ExitCodes.assign(tasks.size(), -1);
    std::map<pid_t, size_t> live;
    size_t next = 0;
    const auto start = Clock::now();
    auto stopAll = [&] {
        for (const auto& [pid, index] : live) kill(pid, SIGKILL);
        for (const auto& [pid, index] : live) waitpid(pid, nullptr, 0);
        live.clear();
    };
    try {
        while (next < tasks.size() || !live.empty()) {
            while (next < tasks.size() && live.size() < size_t(together)) {
                live[Start(program, tasks[next]->GUID(), env)] = next;
                ++next;
            }
            long pss = 0, rss = 0;
            for (const auto& [pid, index] : live) {
                auto [p, r] = Memory(pid);
                pss += p;
                rss += r;
            }
            phase.PeakPssKb = std::max(phase.PeakPssKb, pss);
            phase.PeakRssKb = std::max(phase.PeakRssKb, rss);
            phase.PeakProcesses = std::max(phase.PeakProcesses, int(live.size()));
            for (auto it = live.begin(); it != live.end();) {
                int status = 0;
                if (waitpid(it->first, &status, WNOHANG) == it->first) {
                    phase.ExitCodes[it->second] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                    phase.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
                    it = live.erase(it);
                } else {
                    ++it;
                }
            }
            if (Clock::now() - start > kPhaseLimit)
                throw std::runtime_error("the runs did not end within 30 minutes");
            // One run at a time: look often, so its end is seen at once.
            if (together == 1) {
                if (!live.empty()) std::this_thread::sleep_for(kSampleInterval / 10);
            } else {
                std::this_thread::sleep_for(kSampleInterval);
            }
        }
    } catch (...) {
        stopAll();
        throw;
    }
    return phase;
}

// Every task has `runs` run folders, the newest holding the exit code of its run, with its
// user log and archive. Returns the number of tasks for which that does not hold.
int CountLostRuns(const std::vector<IScheduledTaskPtr>& tasks, const TPhase& phase, size_t runs) {
    int lost = 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
        TScheduledTaskResults results = tasks[i]->GetTaskResults();
        const TScheduledTaskResult* newest = nullptr;
        for (const auto& r : results)
            if (newest == nullptr || r.Folder > newest->Folder) newest = &r;
        bool whole = results.size() == runs && newest != nullptr &&
                     newest->Status.Code == phase.ExitCodes[i];
        if (whole) {
            TScheduledTaskFiles files = tasks[i]->GetTaskResultFiles(newest->Folder);
            whole = fs::exists(files.UserLogFile) && fs::exists(files.ArchiveFile);
        }
        if (!whole) {
            ++lost;
            std::fprintf(stderr, "  run of task %s: exit %d, %zu result folders, status %s\n",
                         tasks[i]->GUID().c_str(), phase.ExitCodes[i], results.size(),
                         newest ? StatusToString(newest->Status.Code).c_str() : "none");
        }
    }
    return lost;
}

std::string Codes(const TPhase& phase) {
    std::map<int, int> counts;
    for (int code : phase.ExitCodes) ++counts[code];
    std::string text;
    for (const auto& [code, count] : counts)
        text +=
            (text.empty() ? "" : ", ") + std::to_string(count) + " x exit " + std::to_string(code);
    return text;
}

// Processor time in clock ticks and context switches of a process (0 when it is gone).
std::pair<long long, long long> CpuAndSwitches(pid_t pid) {
    std::string base = "/proc/" + std::to_string(pid);
    long long ticks = 0, switches = 0;
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int n = 3; n <= 15 && fields >> field; ++n)
            if (n == 14 || n == 15) ticks += std::atoll(field.c_str());
    }
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            switches += std::atoll(line.substr(line.find(':') + 1).c_str());
    return {ticks, switches};
}

int Number(const testing_support::SimulatorProcess& sim, const std::string& control,
           const std::string& key) {
    std::string answer = control == "connections"
                             ? testing_support::HttpsRequest(
                                   "GET", sim.BaseUrl() + "/_control/connections", "", sim.CaFile())
                             : sim.Control(control);
    return int(TJson::Parse(answer)[key].Number());
}

// What became of the import runs of a phase: the payroll server's own count of imports, and
// the runs' logs for the refusals.
struct TImportCount {
    int Landed = 0, Refused = 0, Failed = 0;
};

TImportCount CountImports(const std::vector<IScheduledTaskPtr>& tasks, const TPhase& phase,
                          const testing_support::SimulatorProcess& payroll) {
    TImportCount count;
    count.Landed = int(TJson::Parse(payroll.Control("imports")).Size());
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (tasks[i]->Name() != "TCImport" || phase.ExitCodes[i] < 2) continue;
        TScheduledTaskResults results = tasks[i]->GetTaskResults();
        if (results.empty()) continue;
        std::string log = testing_support::ReadFileText(
            tasks[i]->GetTaskResultFiles(results.back().Folder).DebugLogFile);
        if (log.find("already imported") != std::string::npos)
            ++count.Refused;
        else
            ++count.Failed;
    }
    return count;
}

// The same lines go into the same batch once; every other import is refused, nothing fails.
int CheckImports(const TImportCount& count, int imports) {
    if (count.Landed == 1 && count.Refused == imports - 1 && count.Failed == 0) return 0;
    std::printf("  FAILED: %s\n", count.Landed > 1 ? "the same lines were imported more than once"
                                                   : "imports neither landed nor were refused");
    return 1;
}

// W runs wait while the benchmark holds every slot. Returns the number of failed checks.
int WaitingPhase(const TTaskStore& store, const TOptions& options, const std::string& program,
                 const std::vector<std::string>& env) {
    std::printf("%d runs waiting while the benchmark holds all %d run slots:\n", options.Waiting,
                options.Slots);
    std::vector<IScheduledTaskPtr> tasks;
    for (int i = 0; i < options.Waiting; ++i) tasks.push_back(NewEEExportTask(store, Harbor()));
    TRunSlotPolicy policy = RunSlotPolicyFor(store.TasksDir(), "", "", "");
    TRunSlots slots(policy.Folder, options.Slots);
    std::vector<TRunSlot> held;
    for (int i = 0; i < options.Slots; ++i) held.push_back(*slots.Acquire("bench", "", {}));

    std::vector<pid_t> pids;
    int failures = 0;
    auto stopAll = [&](int signal) {
        for (pid_t pid : pids) kill(pid, signal);
    };
    try {
        // Started a batch at a time: a process starting up holds several times the memory it
        // holds while it waits, and a thousand starting at once can exhaust a machine's memory.
        const auto start = Clock::now();
        for (size_t next = 0; next < tasks.size();) {
            for (size_t end = std::min(tasks.size(), next + kStartBatch); next < end; ++next)
                pids.push_back(Start(program, tasks[next]->GUID(), env));
            while (slots.Waiting().size() < pids.size()) {
                if (Clock::now() - start > kPhaseLimit)
                    throw std::runtime_error("the runs did not all wait within 30 minutes");
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        std::printf("  all waiting after %.1f s\n",
                    std::chrono::duration<double>(Clock::now() - start).count());
        // Settled: the last ones to arrive have finished starting.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double window = 5.0;
        long long ticks0 = 0, switches0 = 0, ticks1 = 0, switches1 = 0;
        for (pid_t pid : pids) {
            auto [ticks, switches] = CpuAndSwitches(pid);
            ticks0 += ticks;
            switches0 += switches;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        long pss = 0, rss = 0;
        for (pid_t pid : pids) {
            auto [ticks, switches] = CpuAndSwitches(pid);
            ticks1 += ticks;
            switches1 += switches;
            auto [p, r] = Memory(pid);
            pss += p;
            rss += r;
        }
        double cpu = double(ticks1 - ticks0) / double(sysconf(_SC_CLK_TCK)) / window;
        std::printf("  processor time of all waiting runs: %.4f CPU-seconds per second\n", cpu);
        std::printf("  context switches of all waiting runs: %.1f per second\n",
                    double(switches1 - switches0) / window);
        std::printf("  memory per waiting run: %.1f MB proportional (Pss), %.1f MB resident\n",
                    pss / 1024.0 / options.Waiting, rss / 1024.0 / options.Waiting);
        if (cpu > 0.05) {
            std::printf("  FAILED: waiting costs processor time\n");
            ++failures;
        }
    } catch (...) {
        stopAll(SIGKILL);
        for (pid_t pid : pids) waitpid(pid, nullptr, 0);
        throw;
    }
    // A stop ends every wait: the run did not run (3), with its log, and leaves no marker.
    // Stopped a batch at a time too: each packs its logs on the way out.
    int notRun = 0, whole = 0;
    for (size_t first = 0; first < pids.size(); first += kStartBatch) {
        const size_t end = std::min(pids.size(), first + kStartBatch);
        for (size_t i = first; i < end; ++i) kill(pids[i], SIGTERM);
        for (size_t i = first; i < end; ++i) {
            int status = 0;
            waitpid(pids[i], &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 3) ++notRun;
            TScheduledTaskResults results = tasks[i]->GetTaskResults();
            if (results.size() == 1 && results[0].Status.Code == tsSchedulerError) {
                TScheduledTaskFiles files = tasks[i]->GetTaskResultFiles(results[0].Folder);
                std::string folder = fs::path(files.StatusFile).parent_path().string();
                if (fs::exists(files.UserLogFile) && !fs::exists(RunSlotWaitMarker(folder)))
                    ++whole;
            }
        }
    }
    std::printf(
        "  stopped with SIGTERM: %d ended with status 3, %d with their log and no "
        "marker (of %d)\n",
        notRun, whole, options.Waiting);
    if (notRun != options.Waiting || whole != options.Waiting) {
        std::printf("  FAILED: stopped waiting runs\n");
        ++failures;
    }
    for (const auto& task : tasks) store.DeleteTask(task->GUID());
    return failures;
}

int Bench(const TOptions& options) {
    fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
    setenv("VELMORA_BUILD_DIR", exe.c_str(), 0);
    setenv("VELMORA_SOURCE_DIR", VELMORA_SOURCE_DIR, 0);
    testing_support::TempDir temp;
    testing_support::SimulatorProcess payroll("payroll_server.py");
    testing_support::SimulatorProcess timeclock("timeclock_server.py");
    payroll.Control("data", kHarborBatch);

    fs::path configHome = temp.Path() / "config", dataHome = temp.Path() / "data";
    fs::create_directories(configHome / "velmora-tw-import");
    fs::create_directories(dataHome);
    fs::copy_file(payroll.CaFile(), configHome / "velmora-tw-import" / "certificate.pem");
    std::string configFile = (temp.Path() / "velmora-tw-import.conf").string();
    std::ofstream(configFile) << "TimeClockEmployeeServiceUrl=" << timeclock.BaseUrl()
                              << "/scci/xml/EmployeeWebServiceInterface.asmx\n"
                              << "TimeClockApi12Url=" << timeclock.BaseUrl() << "/pg/api12.asmx\n"
                              << "RunSlots=" << options.Slots << "\n";
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    IqzSettingsPtr settings = AppSettings();
    TVelAPIConnectionParam connection;
    connection.APIServerAddress = "127.0.0.1";
    connection.APIServerPort = payroll.Port();
    connection.Username = "operator";
    connection.Password = "Payr0ll!";
    connection.SavePassword = true;
    SaveVelAPIConnectionParam(connection, *settings, "");
    SaveConnectionSettings({"harbor.api", "Harbor-Secret-21", "HF01", true}, *settings,
                           CompanyUniquePath(Harbor()));
    settings.reset();

    TTaskStore store((dataHome / "velmora-tw-import" / "scheduler" / "Tasks").string());
    TTCImportOptions importOptions;
    importOptions.AllowImportToBatchesWithUserEarningLines = true;  // every import may run
    std::vector<IScheduledTaskPtr> tasks;
    int imports = 0;
    for (int i = 0; i < options.Runs; ++i) {
        if (i % 2 == 0) {
            tasks.push_back(NewTCImportTask(store, Harbor(), importOptions));
            ++imports;
        } else {
            tasks.push_back(NewEEExportTask(store, Harbor()));
        }
    }
    const std::string program = (exe / "velmora-tw-import").string();
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + configHome.string(),
                                       "XDG_DATA_HOME=" + dataHome.string(),
                                       "VELMORA_CONFIG_FILE=" + configFile,
                                       "DISPLAY=",
                                       "WAYLAND_DISPLAY=",
                                       "QT_QPA_PLATFORM="};

    int failures = 0;
    if (options.Waiting > 0) failures += WaitingPhase(store, options, program, env);

    std::printf("\n%d task runs (%d imports, %d exports) of one company, %d run slots\n",
                options.Runs, imports, options.Runs - imports, options.Slots);

    // All at once, as cron starts the tasks of one minute.
    timeclock.Reset();
    TPhase together = RunAll(tasks, options.Runs, program, env);
    int peakSessions = Number(payroll, "sessions", "peak");
    int logins = Number(payroll, "sessions", "logins");
    int payrollConnections = Number(payroll, "connections", "peak");
    int timeclockConnections = Number(timeclock, "connections", "peak");
    TImportCount importCount = CountImports(tasks, together, payroll);
    int lost = CountLostRuns(tasks, together, 1);
    std::printf("\nAll %d at once:\n", options.Runs);
    std::printf("  peak payroll sessions open at once: %d (limit %d)\n", peakSessions,
                options.Slots);
    std::printf(
        "  peak connections open, idle kept-alive ones included: payroll server %d, "
        "time clock service %d\n",
        payrollConnections, timeclockConnections);
    std::printf("  peak processes alive: %d\n", together.PeakProcesses);
    std::printf("  peak total memory: %.1f MB proportional (Pss), %.1f MB resident (Rss sum)\n",
                together.PeakPssKb / 1024.0, together.PeakRssKb / 1024.0);
    std::printf("  last run ended after %.1f s\n", together.Seconds);
    std::printf("  exits: %s; payroll logins %d\n", Codes(together).c_str(), logins);
    std::printf(
        "  imports: %d landed, %d refused as already imported, %d failed otherwise "
        "(of %d)\n",
        importCount.Landed, importCount.Refused, importCount.Failed, imports);
    std::printf("  runs without their own status and results: %d\n", lost);
    if (peakSessions > options.Slots) {
        std::printf("  FAILED: more payroll sessions open at once than slots\n");
        ++failures;
    }
    failures += CheckImports(importCount, imports);
    if (lost > 0 || logins != options.Runs) {
        std::printf("  FAILED: runs lost\n");
        ++failures;
    }

    if (options.Sequential) {
        payroll.Reset();
        payroll.Control("data", kHarborBatch);
        TPhase serial = RunAll(tasks, 1, program, env);
        TImportCount serialImports = CountImports(tasks, serial, payroll);
        int serialLost = CountLostRuns(tasks, serial, 2);
        std::printf("\nThe same %d one after another:\n", options.Runs);
        std::printf("  peak memory of one run: %.1f MB proportional, %.1f MB resident\n",
                    serial.PeakPssKb / 1024.0, serial.PeakRssKb / 1024.0);
        std::printf("  last run ended after %.1f s\n", serial.Seconds);
        std::printf("  exits: %s; runs without their own status and results: %d\n",
                    Codes(serial).c_str(), serialLost);
        std::printf("  imports: %d landed, %d refused as already imported, %d failed otherwise\n",
                    serialImports.Landed, serialImports.Refused, serialImports.Failed);
        std::printf("\nAt once with %d slots / one after another: %.2f of the time\n",
                    options.Slots, together.Seconds / serial.Seconds);
        if (serialLost > 0) ++failures;
        failures += CheckImports(serialImports, imports);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::optional<TOptions> options = ParseOptions(argc, argv);
        if (!options) {
            std::printf("%s", kUsage);
            return 0;
        }
        return Bench(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_run_slots: %s\n", e.what());
        return 2;
    }
}
