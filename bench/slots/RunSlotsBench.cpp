// A bureau's morning: many task runs started at the same moment against the simulators, with
// a few run slots, against the same runs one after another.
//
//   build/bench_run_slots [--runs N] [--slots K] [--no-sequential]
//
// Half the tasks are timeclock imports, half employee exports, all for one company. Reports
// the most runs connected to the payroll server at once (its sessions open at once; must not
// exceed K), the most connections open at each simulator, the peak total memory of the run
// processes (sum of their proportional set sizes, and of their resident sizes), the time until
// the last run ends, and checks that every run ended with its own status and results. Exits 1
// when a check fails. Every process it starts ends with it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/SettingsRegistry.h"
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
    bool Sequential = true;
};

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            options.Runs = std::atoi(argv[++i]);
        } else if (arg == "--slots" && i + 1 < argc) {
            options.Slots = std::atoi(argv[++i]);
        } else if (arg == "--no-sequential") {
            options.Sequential = false;
        } else {
            throw std::runtime_error(
                "usage: bench_run_slots [--runs N] [--slots K] "
                "[--no-sequential]");
        }
    }
    if (options.Runs < 1 || options.Slots < 1) throw std::runtime_error("N and K must be >= 1");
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

int Number(const testing_support::SimulatorProcess& sim, const std::string& control,
           const std::string& key) {
    std::string answer = control == "connections"
                             ? testing_support::HttpsRequest(
                                   "GET", sim.BaseUrl() + "/_control/connections", "", sim.CaFile())
                             : sim.Control(control);
    return int(TJson::Parse(answer)[key].Number());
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

    std::printf("%d task runs (%d imports, %d exports) of one company, %d run slots\n",
                options.Runs, imports, options.Runs - imports, options.Slots);
    int failures = 0;

    // All at once, as cron starts the tasks of one minute.
    timeclock.Reset();
    TPhase together = RunAll(tasks, options.Runs, program, env);
    int peakSessions = Number(payroll, "sessions", "peak");
    int logins = Number(payroll, "sessions", "logins");
    int payrollConnections = Number(payroll, "connections", "peak");
    int timeclockConnections = Number(timeclock, "connections", "peak");
    int imported = int(TJson::Parse(payroll.Control("imports")).Size());
    int lost = CountLostRuns(tasks, together, 1);
    std::printf("\nAll %d at once:\n", options.Runs);
    std::printf("  peak runs connected (payroll sessions open at once): %d (limit %d)\n",
                peakSessions, options.Slots);
    std::printf("  peak connections open: payroll server %d, time clock service %d\n",
                payrollConnections, timeclockConnections);
    std::printf("  peak processes alive: %d\n", together.PeakProcesses);
    std::printf("  peak total memory: %.1f MB proportional (Pss), %.1f MB resident (Rss sum)\n",
                together.PeakPssKb / 1024.0, together.PeakRssKb / 1024.0);
    std::printf("  last run ended after %.1f s\n", together.Seconds);
    std::printf("  exits: %s; payroll logins %d, imports received %d of %d\n",
                Codes(together).c_str(), logins, imported, imports);
    std::printf("  runs without their own status and results: %d\n", lost);
    if (peakSessions > options.Slots) {
        std::printf("  FAILED: more runs connected than slots\n");
        ++failures;
    }
    if (lost > 0 || imported != imports || logins != options.Runs) {
        std::printf("  FAILED: runs lost\n");
        ++failures;
    }

    if (options.Sequential) {
        payroll.Reset();
        payroll.Control("data", kHarborBatch);
        TPhase serial = RunAll(tasks, 1, program, env);
        int serialLost = CountLostRuns(tasks, serial, 2);
        std::printf("\nThe same %d one after another:\n", options.Runs);
        std::printf("  peak memory of one run: %.1f MB proportional, %.1f MB resident\n",
                    serial.PeakPssKb / 1024.0, serial.PeakRssKb / 1024.0);
        std::printf("  last run ended after %.1f s\n", serial.Seconds);
        std::printf("  exits: %s; runs without their own status and results: %d\n",
                    Codes(serial).c_str(), serialLost);
        std::printf("\nAt once with %d slots / one after another: %.2f of the time\n",
                    options.Slots, together.Seconds / serial.Seconds);
        if (serialLost > 0) ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Bench(ParseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_run_slots: %s\n", e.what());
        return 2;
    }
}
