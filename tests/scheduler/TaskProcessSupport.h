/*
 * Gives tests a way to run the built program as a separate task process and inspect what it leaves
 * behind. TChild spawns the program with the test process's environment plus overriding entries,
 * sends its output to /dev/null, and kills and reaps it on destruction unless Wait already reaped
 * it. RegistryIsWhole runs SQLite's integrity check on the settings database. TaskProcessTest
 * builds a per-user config and data tree in a temp folder and points this process's XDG variables
 * at it, so settings saved here are the ones the started task processes read.
 */
#pragma once
// Running the built program in task mode from tests: a child process with its own environment
// and a check of the settings database.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SimulatorPairTest.h"
#include "common/ConnectionSettings.h"
#include "common/SettingsRegistry.h"
#include "scheduler/ScheduledTask.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"
#include "timeclock/SwipeClockConnectionParam.h"

// Read by TChild to copy this process's environment into the child's.
extern char** environ;

namespace task_process {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::SimulatorProcess;
using testing_support::TempDir;

// One started program; killed and reaped with the object when still running.
class TChild {
  public:
    // The vectors holding the strings must outlive posix_spawn, because argv and envp point into
    // their buffers; argv[0] is the program path itself.
    TChild(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& env) {
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Keyed by variable name, so an entry in env replaces an inherited one of the same name;
        // "DISPLAY=" sets an empty value rather than removing the variable.
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            vars[entry.substr(0, entry.find('='))] = entry;
        }
        for (const auto& entry : env) vars[entry.substr(0, entry.find('='))] = entry;
        std::vector<std::string> envStore;
        for (auto& [name, entry] : vars) envStore.push_back(entry);
        std::vector<char*> envp;
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 1 and 2 are reopened on /dev/null, so the child's stdout and stderr are
        // discarded; stdin is inherited.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // A failed spawn leaves pid_ at -1, so Wait returns -1 and the destructor sends no signal.
        if (rc != 0) pid_ = -1;
    }
    ~TChild() {
        // Killing and then waiting reaps the child, so no zombie outlives the object.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    // The exit code; -1 when the process died from a signal.
    int Wait() {
        // After one Wait, pid_ is -1, so a second call returns -1 without calling waitpid again.
        if (pid_ <= 0) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() { Signal(SIGKILL); }
    // Sends the signal but keeps pid_, so Wait can still reap the child and read its exit status.
    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }

  private:
    pid_t pid_ = -1;
};

inline bool RegistryIsWhole(const std::string& file) {
    sqlite3* db = nullptr;
    // The handle is closed even when opening fails, since sqlite3_close accepts the handle
    // returned in that case.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // Waits up to 10 seconds for a lock held by a running task process instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    std::string result;
    // The callback appends the first column of each result row; a whole database yields the single
    // row "ok", so any other text, or none, gives false.
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result == "ok";
}

class TaskProcessTest : public TSimulatorPairTest {
  protected:
    void SetUp() override {
        TSimulatorPairTest::SetUp();
        payroll->Control("data", kHarborBatch);
        configHome = temp.Path() / "config";
        dataHome = temp.Path() / "data";
        fs::create_directories(configHome / "velmora-tw-import");
        fs::create_directories(dataHome);
        // The payroll simulator's CA goes where the task process looks for certificate.pem.
        fs::copy_file(payroll->CaFile(), configHome / "velmora-tw-import" / "certificate.pem");
        configFile = (temp.Path() / "velmora-tw-import.conf").string();
        // Points both time clock service URLs of the task processes at the time clock simulator.
        std::ofstream(configFile) << "TimeClockEmployeeServiceUrl=" << timeclock->BaseUrl()
                                  << "/scci/xml/EmployeeWebServiceInterface.asmx\n"
                                  << "TimeClockApi12Url=" << timeclock->BaseUrl()
                                  << "/pg/api12.asmx\n";
        // This process plays the window: the same per-user tree as the task processes.
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        // Must precede AppSettings so the connection settings saved below land in the same tree
        // that StartTask passes to the children.
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        settings = AppSettings();
        TVelAPIConnectionParam connection;
        connection.APIServerAddress = "127.0.0.1";
        connection.APIServerPort = payroll->Port();
        connection.Username = "operator";
        connection.Password = "Payr0ll!";
        connection.SavePassword = true;
        SaveVelAPIConnectionParam(connection, *settings, "");
        SaveConnectionSettings({"harbor.api", "Harbor-Secret-21", "HF01", true}, *settings,
                               CompanyUniquePath(Harbor()));
    }

    TTaskStore Store() const {
        // The folder the child uses for tasks under the XDG_DATA_HOME passed by StartTask.
        return TTaskStore((dataHome / "velmora-tw-import" / "scheduler" / "Tasks").string());
    }
    std::unique_ptr<TChild> StartTask(const IScheduledTaskPtr& task) {
        // The display variables are set empty so the program cannot reach a window system.
        return std::make_unique<TChild>(
            (testing_support::BuildDir() / "velmora-tw-import").string(),
            std::vector<std::string>{task->GUID()},
            std::vector<std::string>{"XDG_CONFIG_HOME=" + configHome.string(),
                                     "XDG_DATA_HOME=" + dataHome.string(),
                                     "VELMORA_CONFIG_FILE=" + configFile,
                                     "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    }
    std::string RegistryFile() const { return (configHome / "Quillon" / "registry.db").string(); }

    // The task's files read back whole and its results listed with known codes only.
    void ExpectTaskWhole(const IScheduledTaskPtr& task, const std::string& taskIni) {
        fs::path dir = Store().TaskDirByGUID(task->GUID());
        // task.ini must be byte for byte as given, so a run may not rewrite it.
        EXPECT_EQ(ReadFileText(dir / "task.ini"), taskIni);
        IScheduledTaskPtr loaded;
        ASSERT_NO_THROW(loaded = Store().LoadTask(task->GUID()));
        EXPECT_EQ(loaded->Name(), task->Name());
        TScheduledTaskResults results;
        ASSERT_NO_THROW(results = loaded->GetTaskResults());
        size_t folders = 0;
        // A missing Results folder counts as zero folders; only directories are counted, and they
        // must match the listed results one to one.
        if (fs::exists(dir / "Results"))
            for (const auto& entry : fs::directory_iterator(dir / "Results"))
                folders += entry.is_directory() ? 1 : 0;
        EXPECT_EQ(results.size(), folders);
        // A result still marked running would mean the run's status was never finished.
        for (const auto& r : results) EXPECT_NE(r.Status.Code, tsRunning) << r.Folder;
    }

    TempDir temp;
    fs::path configHome, dataHome;
    std::string configFile;
    IqzSettingsPtr settings;
};

}  // namespace task_process
