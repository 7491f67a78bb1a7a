// Every way a run of the built program can end leaves its trace: the exit code, the status
// in the run folder, one line on stderr for result 3, and the report mail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "SchedulerTestSupport.h"
#include "TaskProcessSupport.h"
#include "app/RunProgram.h"
#include "mail/SmtpConfig.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "timeclock/import/TCImportOptions.h"

namespace fs = std::filesystem;
using scheduler_test::ReadMails;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace {

// A small tmpfs over a folder for the time of a test (root only): full or read-only.
class TSmallTmpfs {
  public:
    // Creates the folder and tries to mount a 64k tmpfs on it; a refusal is only recorded in
    // mounted_, so the test can skip instead of throwing.
    explicit TSmallTmpfs(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~TSmallTmpfs() {
        // MNT_DETACH lets the unmount go through even if a file inside is still open.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    // Writes 4096-byte blocks until a write fails, which leaves the 64k tmpfs full for the run
    // that follows.
    void Fill() {
        std::ofstream filler(folder_ / ".filler", std::ios::binary);
        std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    // Remounts the same tmpfs read-only in place; returns false when the remount is refused.
    bool MakeReadOnly() {
        return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

  private:
    fs::path folder_;
    bool mounted_ = false;
};

class TaskExitPathTest : public task_process::TaskProcessTest {
  protected:
    // One mail folder and one SMTP simulator serve the whole suite; they are made after the base
    // suite's setup and freed in TearDownTestSuite.
    static void SetUpTestSuite() {
        TaskProcessTest::SetUpTestSuite();
        mailDir = new testing_support::TempDir();
        smtp = new testing_support::SimulatorProcess("smtp_server.py",
                                                     {"--mail-dir", mailDir->Path().string()});
    }
    static void TearDownTestSuite() {
        // The SMTP simulator is removed before its mail folder.
        delete smtp;
        delete mailDir;
        TaskProcessTest::TearDownTestSuite();
    }
    // Each test starts with an empty mail folder and SMTP settings that point at the simulator's
    // port, so only that test's mails are seen.
    void SetUp() override {
        TaskProcessTest::SetUp();
        for (const auto& entry : fs::directory_iterator(mailDir->Path())) fs::remove(entry.path());
        SaveSmtpConfig(scheduler_test::SmtpSimulatorConfig(smtp->Port()), *settings, "");
    }
    // The child's configuration and data folders and its configuration file point to the test's
    // own; the display variables are emptied so the program runs without a graphical session.
    std::vector<std::string> Env() const {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + configHome.string(),
                                     "XDG_DATA_HOME=" + dataHome.string(),
                                     "VELMORA_CONFIG_FILE=" + configFile,
                                     "DISPLAY=",
                                     "WAYLAND_DISPLAY=",
                                     "QT_QPA_PLATFORM="};
        // The redirection variable is added only while a test has set a redirection file.
        if (!redirection.empty()) env.push_back("VELMORA_REDIRECTION_FILE=" + redirection);
        return env;
    }
    // Runs the built program to its end with the task id as its only argument and returns its exit
    // code and stderr.
    TProgramResult RunTask(const std::string& id) const {
        return RunProgram((testing_support::BuildDir() / "velmora-tw-import").string(), {id}, "",
                          Env(), 120);
    }
    // A redirection file like the build's, with another 7z.
    void UseSevenZip(const std::string& program) {
        // The paths follow the build's layout; only SevenZipDll changes, so a test can point the
        // packer at a program that does not exist.
        fs::path data = testing_support::SourceDir() / "data";
        redirection = (temp.Path() / "other.red").string();
        WriteFileText(redirection,
                      "[Directories]\nHTMLTemplates=" + (data / "html").string() +
                          "\nQueries=" + (data / "queries").string() +
                          "\nUserData=" + (dataHome / "velmora-tw-import").string() +
                          "\nLogArchives=%UserData%/archives\n"
                          "SchedulerData=%UserData%/scheduler\n[Filenames]\n"
                          "Log=%UserData%/logs/velmora-tw-import.log\n"
                          "SevenZipDll=" +
                          program + "\nCertificate=" +
                          (configHome / "velmora-tw-import" / "certificate.pem").string() + "\n");
    }
    // Gives subject and body of the single mail, or "N mails" when there is not exactly one, so a
    // wrong count shows in the failure message instead of parts matching across several mails.
    std::string OnlyMailSubjectAndBody() const {
        auto mails = ReadMails(mailDir->Path().string());
        if (mails.size() != 1) return Format("%d mails", static_cast<int>(mails.size()));
        return mails[0].Subject + "\n" + mails[0].Body;
    }
    // Waits until the task's newest run holds its status file.
    bool WaitUntilRunning(const IScheduledTaskPtr& task) const {
        // Polls up to 3000 times at 10 ms, about 30 seconds, until the newest run reports
        // tsRunning; false on timeout.
        for (int i = 0; i < 3000; ++i) {
            auto runs = Store().LoadTask(task->GUID())->GetTaskResults();
            if (!runs.empty() && runs.back().Status.Code == tsRunning) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Unlike RunTask this returns at once with the child still running, so a test can signal it in
    // the middle of its run.
    std::unique_ptr<task_process::TChild> Start(const IScheduledTaskPtr& task) const {
        return std::make_unique<task_process::TChild>(
            (testing_support::BuildDir() / "velmora-tw-import").string(),
            std::vector<std::string>{task->GUID()}, Env());
    }

    // Empty means Env passes no redirection file; the case loop clears it before each case.
    std::string redirection;
    static inline testing_support::TempDir* mailDir = nullptr;
    static inline testing_support::SimulatorProcess* smtp = nullptr;
};

// What one way of ending must leave behind: exit code, newest run's status, stderr and mail.
struct TExpected {
    int ExitCode;
    int Status;              // of the newest run; -1: no run folder
    std::string StatusText;  // a part of it
    std::string Stderr;      // a part of it; empty: nothing printed
    std::string Mail;        // parts of subject and body, separated by "|"
};

// Each "|"-separated part must occur somewhere in the mail; their order is not checked.
void ExpectMail(const std::string& mail, const std::string& parts) {
    for (const std::string& part : SplitString(parts, '|'))
        EXPECT_NE(mail.find(part), std::string::npos) << "mail lacks \"" << part << "\":\n" << mail;
}

// Paths that end before or after the job without a signal.
TEST_F(TaskExitPathTest, EveryEndLeavesItsTrace) {
    // An identifier that has no task folder, so the program cannot load it.
    const std::string unknown = "{9A0F0F0F-0000-4000-8000-000000000000}";
    struct TCase {
        std::string Name;
        std::function<std::string()> Prepare;  // returns the task identifier to run
        TExpected Expected;
    } cases[] = {
        {"unknown task",
         [&] { return unknown; },
         {3, -1, "", "Task " + unknown + " did not run: Folder",
          "unknown task failed|Unexpected error:|Task: " + unknown}},
        {"version that is not a number",
         [&] {
             auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
             fs::path ini = fs::path(Store().TaskDirByGUID(task->GUID())) / "task.ini";
             // "Version=2" becomes "Version=2.0", so the task's format version is no longer a
             // whole number.
             WriteFileText(ini, ReplaceAll(ReadFileText(ini), "Version=2", "Version=2.0"));
             return task->GUID();
         },
         {3, -1, "", "task format version \"2.0\" is not a number",
          "unknown task failed|is not a number"}},
        {"employee filter kind out of range",
         [&] {
             auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
             // Kind 7 lies outside the accepted 0, 1 and 2.
             task->ParamSettings()->SetAsString("SwipeClockOptions\\EEFilter\\Kind", "7");
             return task->GUID();
         },
         {3, -1, "", "EEFilter\\Kind=7 is not one of 0, 1 or 2",
          "unknown task failed|Kind=7 is not one of 0, 1 or 2"}},
        {"7z missing after the import reached the payroll",
         [&] {
             // 7z points at a path that does not exist; the import reaches the payroll first, so
             // the run ends in partial success: exit 1 and status 1.
             UseSevenZip((temp.Path() / "no-7z").string());
             return NewTCImportTask(Store(), Harbor(), TTCImportOptions{})->GUID();
         },
         {1, 1, "The logs could not be packed", "",
          "task partially succeeded|The logs could not be packed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared so only the 7z case runs with other.red.
        redirection.clear();
        for (const auto& entry : fs::directory_iterator(mailDir->Path())) fs::remove(entry.path());
        std::string id = c.Prepare();
        TProgramResult result = RunTask(id);
        EXPECT_EQ(result.ExitCode, c.Expected.ExitCode) << result.Err;
        // Empty expected stderr means nothing may be printed; otherwise the text must occur in
        // exactly one line, counted by its single newline.
        if (c.Expected.Stderr.empty()) {
            EXPECT_EQ(result.Err, "");
        } else {
            EXPECT_NE(result.Err.find(c.Expected.Stderr), std::string::npos) << result.Err;
            EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
        }
        // Status -1 skips the run-folder checks for cases that end before any run folder exists.
        if (c.Expected.Status >= 0) {
            auto runs = Store().LoadTask(id)->GetTaskResults();
            ASSERT_FALSE(runs.empty());
            EXPECT_EQ(runs.back().Status.Code, c.Expected.Status);
            EXPECT_NE(runs.back().Status.Text.find(c.Expected.StatusText), std::string::npos)
                << runs.back().Status.Text;
        }
        ExpectMail(OnlyMailSubjectAndBody(), c.Expected.Mail);
    }
    // The import whose logs could not be packed did reach the payroll, once.
    EXPECT_NE(payroll->Control("imports").find("6001"), std::string::npos);
}

// A stop signal during the run: status 2 "The run was stopped", the log line, the failure
// mail. A killed run leaves an empty status: "Interrupted", reported by the next run's mail.
TEST_F(TaskExitPathTest, StoppedAndKilledRunsAreReported) {
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        for (const auto& entry : fs::directory_iterator(mailDir->Path())) fs::remove(entry.path());
        // One payroll call is delayed by 20 seconds, so the run is still inside it when the signal
        // arrives.
        payroll->Control("fault", R"({"kind": "delay", "seconds": 20, "count": 1})");
        auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
        auto child = Start(task);
        // The signal is sent only after the status shows the run as running, plus 300 ms to be
        // inside the delayed call.
        ASSERT_TRUE(WaitUntilRunning(task));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the delayed call
        child->Signal(signal);
        int code = child->Wait();
        auto runs = Store().LoadTask(task->GUID())->GetTaskResults();
        ASSERT_EQ(runs.size(), 1u);
        auto files = Store().LoadTask(task->GUID())->GetTaskResultFiles(runs[0].Folder);
        if (signal == SIGTERM) {
            // SIGTERM is handled by the program: exit 2, error status, the reason in the debug log
            // and a failure mail.
            EXPECT_EQ(code, 2);
            EXPECT_EQ(runs[0].Status.Code, tsError);
            EXPECT_EQ(runs[0].Status.Text, "The run was stopped");
            EXPECT_NE(ReadFileText(files.DebugLogFile).find("The run was stopped"),
                      std::string::npos);
            ExpectMail(OnlyMailSubjectAndBody(), "task FAILED|The run was stopped");
        } else {
            // SIGKILL cannot be handled: Wait gives -1 and the status left behind reads as
            // tsInterrupted.
            EXPECT_EQ(code, -1);
            EXPECT_EQ(runs[0].Status.Code, tsInterrupted);
            EXPECT_EQ(StatusToString(runs[0].Status.Code), "Interrupted");
            payroll->Reset();
            payroll->Control("data", kHarborBatch);
            TProgramResult next = RunTask(task->GUID());
            // The next run finds the interrupted folder and ends in partial success, exit 1, with
            // a mail naming that folder.
            EXPECT_EQ(next.ExitCode, 1) << next.Err;
            ExpectMail(OnlyMailSubjectAndBody(), "partially succeeded|The previous run (" +
                                                     runs[0].Folder + ") was interrupted");
        }
        // The delay fault and data are cleared so the next signal's pass starts fresh.
        payroll->Reset();
        payroll->Control("data", kHarborBatch);
    }
}

// A disk that is full or read-only: the run cannot keep its result, says why and mails it.
TEST_F(TaskExitPathTest, FullOrReadOnlyDiskEndsWithAReason) {
    // Mounting needs root, so other users skip the test before any folder is touched.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        for (const auto& entry : fs::directory_iterator(mailDir->Path())) fs::remove(entry.path());
        auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
        // The tmpfs covers only the task's Results folder, so task.ini stays readable while run
        // results cannot be kept.
        TSmallTmpfs disk(fs::path(Store().TaskDirByGUID(task->GUID())) / "Results");
        // A container may deny mounting even to root: then there is nothing to test here.
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        // The read-only pass remounts the empty tmpfs; the full pass fills it.
        if (readOnly)
            ASSERT_TRUE(disk.MakeReadOnly());
        else
            disk.Fill();
        TProgramResult result = RunTask(task->GUID());
        // With no run folder the program exits 3 and prints one line beginning "did not run:
        // Cannot".
        EXPECT_EQ(result.ExitCode, 3) << result.Err;
        EXPECT_NE(result.Err.find("Task " + task->GUID() + " did not run: Cannot"),
                  std::string::npos)
            << result.Err;
        // The mail still names the task and its client even though the run never began.
        ExpectMail(OnlyMailSubjectAndBody(),
                   "unknown task failed|Task: " + task->GUID() + "|Client: C200");
        payroll->Reset();
        payroll->Control("data", kHarborBatch);
    }
}

}  // namespace
