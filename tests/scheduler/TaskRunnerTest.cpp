// Unattended runs: result codes, status files, logs and archive, report mails, and two runs of
// one task at once in separate processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "SchedulerTestSupport.h"
#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/SettingsINI.h"
#include "common/TextUtils.h"
#include "mail/SmtpConfig.h"
#include "scheduler/TaskArchive.h"
#include "scheduler/TaskRunner.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace scheduler_test;
using testing_support::ReadFileText;
using testing_support::SimulatorProcess;
using testing_support::TempDir;

namespace {

const char* const kArchivePassword = "run-test-pass";
const std::string kTitle = "Velmora TimeWorks&Plus Import";

// Does what the task's parameter "Behaviour" says; a run that is not "ok" has a report note.
class TScriptedAdapter : public ITaskAdapter {
  public:
    // Runs the scripted work inside one log block. "warn" logs a warning with a two-line detail,
    // "error" logs an error, and "throw" raises EqzException. "wait" polls for the GoFile
    // parameter's file. Any other value, such as "ok", only logs "Started".
    void Execute(const ICommonLoggerPtr& log, const IScheduledTaskPtr& task) override {
        ICommonLogger& logger = *log;
        auto params = task->ParamSettings();
        std::string behaviour = params->GetAsString("Behaviour");
        // Stored before anything can throw, so ReportNotes still sees "throw" after the exception
        // has left Execute.
        behaviour_ = behaviour;
        TLogBlockScope block(logger, "Scripted work");
        logger.LogEvent("Started");
        if (behaviour == "warn") logger.LogWarning("Two lines were rejected", "line 3\r\nline 9");
        if (behaviour == "error") logger.LogError("The batch is closed");
        if (behaviour == "throw") throw EqzException("Payroll server unreachable");
        if (behaviour == "wait") {
            std::string go = params->GetAsString("GoFile");
            // Polls every 10 ms at most 3000 times, about 30 s, so a run ends even if the go file
            // never appears.
            for (int i = 0; i < 3000 && !fs::exists(go); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Describe(const ICommonLoggerPtr&, const IScheduledTaskPtr&, std::string& text) override {
        text = "scripted";
    }
    // The note becomes a paragraph of the report mail body. For example, the "warn" run gives
    // "Reported by the warn run.", and "ok" gives no note.
    std::vector<std::string> ReportNotes() const override {
        if (behaviour_ == "ok") return {};
        return {"Reported by the " + behaviour_ + " run."};
    }

  private:
    // Empty until Execute has run.
    std::string behaviour_;
};

// The SMTP simulator and its mail folder are shared by the whole suite. Each test gets its own
// temp folder, fixed clock, task store and mail settings, so runs of different tests never share
// task folders.
class TaskRunnerTest : public ::testing::Test {
  protected:
    // One simulator process serves every test. SetUp empties its mail folder, so each test counts
    // only the mails it caused.
    static void SetUpTestSuite() {
        mailDir = new TempDir();
        smtp = new SimulatorProcess("smtp_server.py", {"--mail-dir", mailDir->Path().string()});
    }
    static void TearDownTestSuite() {
        // The simulator is stopped before the folder it writes mails into is removed.
        delete smtp;
        delete mailDir;
    }
    void SetUp() override {
        // Clears the mails left by earlier tests, so mail counts start from zero.
        for (const auto& entry : fs::directory_iterator(mailDir->Path())) fs::remove(entry.path());
        // Fresh settings per test, so a test that switches mail off, changes the password or
        // points at a closed port does not affect the next one.
        mailSettings = std::make_shared<TqzSettingsINI>("", "Settings");
        SaveSmtpConfig(SmtpSimulatorConfig(smtp->Port()), *mailSettings, "");
    }

    // Builds the run environment from the fixture's store, a template folder, an archive writer
    // using 7z with kArchivePassword, and a mailer. An explicit templates path replaces the
    // default, which lets a test make log setup fail.
    TTaskRunEnvironment Env(const std::string& templates = {}) {
        TTaskMailer mailer;
        mailer.Settings = mailSettings;
        // The simulator's CA file is given as an extra trust root, so the mailer can connect to
        // it.
        mailer.Security.ExtraCaFile = smtp->CaFile();
        mailer.TimeoutMs = 10000;
        return TTaskRunEnvironment{
            store,
            templates.empty() ? (testing_support::SourceDir() / "data" / "html").string() + "/"
                              : templates,
            [](const std::string& archive, const std::vector<TArchiveEntry>& entries) {
                Write7zArchive("/usr/bin/7z", kArchivePassword, archive, entries);
            },
            mailer};
    }
    // Creates a new task in the fixture store for the demo company. Its Behaviour parameter drives
    // TScriptedAdapter.
    IScheduledTaskPtr MakeTask(const std::string& behaviour) {
        auto task = store.NewTask("TCImport", "Timeclock Data Import", DemoCompany());
        task->ParamSettings()->SetAsString("Behaviour", behaviour);
        return task;
    }
    // MailOnWarnings is set so that "warn" runs mail too. Runs with default TTaskRunOptions expect
    // that warnings alone mail nothing.
    static TTaskRunOptions EntryOptions() {
        TTaskRunOptions options;
        options.MailOnWarnings = true;
        return options;
    }
    // Expects exactly one recorded run and returns the folder that holds its status file. If there
    // are zero runs, at(0) throws, which fails the test.
    fs::path OnlyRunFolder(const IScheduledTaskPtr& task) {
        auto runs = task->GetTaskResults();
        EXPECT_EQ(runs.size(), 1u);
        return fs::path(task->GetTaskResultFiles(runs.at(0).Folder).StatusFile).parent_path();
    }

    static TempDir* mailDir;
    static SimulatorProcess* smtp;
    TempDir temp;
    // A fixed clock makes the run folder names and archive names predictable, so tests can compare
    // them literally.
    std::shared_ptr<TFixedClock> clock = std::make_shared<TFixedClock>(At(2026, 5, 1, 6, 30, 0));
    // Declared after temp and clock because members initialise in declaration order, and the store
    // needs both.
    TTaskStore store{(temp.Path() / "Tasks").string(), clock};
    IqzSettingsPtr mailSettings;
};
// Filled by SetUpTestSuite and freed by TearDownTestSuite.
TempDir* TaskRunnerTest::mailDir = nullptr;
SimulatorProcess* TaskRunnerTest::smtp = nullptr;

// Each outcome maps to an exit code and a status file. "ok" gives 0 and no mail, "warn" gives 1
// and "partially succeeded", and both "error" and a thrown exception give 2 and "FAILED".
TEST_F(TaskRunnerTest, OutcomeGivesExitCodeStatusAndTheEntrysMails) {
    struct TCase {
        std::string Behaviour;
        uint16_t Code;
        std::string Subject;  // empty: no mail
    } cases[] = {
        {"ok", 0, ""},
        {"warn", 1,
         kTitle + " - Timeclock Data Import task partially succeeded (Cl# CL7, Co# ACME01)"},
        {"error", 2, kTitle + " - Timeclock Data Import task FAILED (Cl# CL7, Co# ACME01)"},
        {"throw", 2, kTitle + " - Timeclock Data Import task FAILED (Cl# CL7, Co# ACME01)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Behaviour);
        // Emptied per case, so each case sees only the mail of its own run.
        for (const auto& entry : fs::directory_iterator(mailDir->Path())) fs::remove(entry.path());
        auto task = MakeTask(c.Behaviour);
        EXPECT_EQ(ExecuteScheduledTask(task->GUID(), std::make_shared<TScriptedAdapter>(),
                                       EntryOptions(), Env()),
                  c.Code);
        fs::path run = OnlyRunFolder(task);
        // The status file holds the code and then an empty status text, each ending in CRLF. For
        // example, "warn" gives "1\r\n\r\n".
        EXPECT_EQ(ReadFileText(run / "status"), std::to_string(c.Code) + "\r\n\r\n");
        auto mails = ReadMails(mailDir->Path().string());
        if (c.Subject.empty()) {
            EXPECT_TRUE(mails.empty());
            continue;
        }
        // ASSERT ends the whole test, not only this case, when the mail count is off.
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].Subject, c.Subject);
        EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"ops@velmora.test"});
        // The body starts with a sent-by line, the outcome, the client and company, the adapter's
        // note and a pointer to the log. StartsWith leaves anything after that unchecked.
        EXPECT_TRUE(StartsWith(
            mails[0].Body,
            "This message was automatically sent by " + kTitle + ".\nTimeclock Data Import task " +
                (c.Code == 1 ? "partially succeeded" : "FAILED") +
                ". Client: CL7 (Acme Holding), company: ACME01 (Acme "
                "Widgets).\n\nReported by the " +
                c.Behaviour + " run.\n\nThe details are available in the task's log."))
            << mails[0].Body;
    }
}

TEST_F(TaskRunnerTest, RunLeavesItsLogsAndAnArchiveThatOpensOnlyWithThePassword) {
    auto task = MakeTask("warn");
    // Default options leave MailOnWarnings off, so the warn run returns 1 but sends no mail.
    ASSERT_EQ(ExecuteScheduledTask(task->GUID(), std::make_shared<TScriptedAdapter>(),
                                   TTaskRunOptions{}, Env()),
              1);
    fs::path run = OnlyRunFolder(task);
    // The folder name is built from the fixed clock's time as year-month-day-hhmmss.
    EXPECT_EQ(run.filename(), "2026-05-01-063000");
    std::string html = ReadFileText(run / "User" / "Log.html");
    EXPECT_NE(html.find("Timeclock Data Import log"), std::string::npos);
    // The summary comes before the entries, and every entry has its time.
    size_t summary = html.find("Result: partially succeeded");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(summary, html.find("Two lines were rejected"));
    // Entry time cells start with the fixed clock's year, which shows each entry carries a
    // timestamp.
    EXPECT_NE(html.find("<td class=\"time\">2026-"), std::string::npos);
    // The three icons the HTML log refers to are copied into Log_files beside it.
    for (const char* image : {"error.png", "warning.png", "info.png"})
        EXPECT_TRUE(fs::exists(run / "User" / "Log_files" / image)) << image;
    std::string debug = ReadFileText(run / "task-debug.log");
    EXPECT_NE(debug.find("Caption: " + kTitle + " "), std::string::npos);
    EXPECT_NE(debug.find("Stopping to write to user log"), std::string::npos);

    // The archive waits in "To Send" and is named after the executable and the run time.
    fs::path archive =
        run / "To Send" / (AppConstants().ExecutableName + "-task-debug-log-2026-05-01-063000.7z");
    ASSERT_TRUE(fs::exists(archive));
    std::string list = (temp.Path() / "list.txt").string();
    // "7z l -slt" prints one "Path = ..." line per entry. Output is redirected to a file so the
    // entry names can be searched.
    std::string withPassword = "/usr/bin/7z l -slt -p" + std::string(kArchivePassword) + " '" +
                               archive.string() + "' > " + list + " 2>&1";
    ASSERT_EQ(std::system(withPassword.c_str()), 0);
    std::string listing = ReadFileText(list);
    for (const char* name :
         {"Path = task-debug.log", "Path = Log.html", "Path = Log_files/error.png",
          "Path = Log_files/warning.png", "Path = Log_files/info.png"})
        EXPECT_NE(listing.find(name), std::string::npos) << name;
    // "7z t" with a wrong password must fail, which shows the contents are encrypted.
    std::string test = "/usr/bin/7z t -pwrong '" + archive.string() + "' > /dev/null 2>&1";
    EXPECT_NE(std::system(test.c_str()), 0);
    // Default options were used, so the warning run mails nothing.
    EXPECT_TRUE(ReadMails(mailDir->Path().string()).empty()) << "warnings alone mail nothing";
}

TEST_F(TaskRunnerTest, RunsThatCannotStartOrFinishGiveThreeAndTheUnknownFailureMail) {
    // No such task.
    std::string missing = "{0F0F0F0F-0000-4000-8000-000000000000}";
    // No folder exists for this identifier. The mail body later names the missing folder path.
    EXPECT_EQ(
        ExecuteScheduledTask(missing, std::make_shared<TScriptedAdapter>(), EntryOptions(), Env()),
        3);
    // Not an identifier at all: nothing is touched.
    EXPECT_EQ(ExecuteScheduledTask("../../etc", std::make_shared<TScriptedAdapter>(),
                                   EntryOptions(), Env()),
              3);
    // The run cannot set up its logs: the status file holds 3 and the reason.
    auto task = MakeTask("ok");
    // A templates folder that does not exist makes log setup fail after the run folder was made.
    // That run is still recorded with code 3 and a reason.
    EXPECT_EQ(ExecuteScheduledTask(task->GUID(), std::make_shared<TScriptedAdapter>(),
                                   EntryOptions(), Env((temp.Path() / "no-templates/").string())),
              3);
    auto runs = task->GetTaskResults();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status.Code, 3);
    EXPECT_FALSE(runs[0].Status.Text.empty());
    // The run folder cannot be made.
    auto blocked = MakeTask("ok");
    // Results is replaced by a plain file, so no run folder can be created under it.
    fs::path results = temp.Path() / "Tasks" / blocked->GUID() / "Results";
    fs::remove_all(results);
    testing_support::WriteFileText(results, "not a folder");
    EXPECT_EQ(ExecuteScheduledTask(blocked->GUID(), std::make_shared<TScriptedAdapter>(),
                                   EntryOptions(), Env()),
              3);

    // Each of the four failures mails one "unknown task failed" report, even the known task whose
    // logs could not start. The index checks below rely on ReadMails returning mails in sending
    // order.
    auto mails = ReadMails(mailDir->Path().string());
    ASSERT_EQ(mails.size(), 4u);
    for (const auto& mail : mails) {
        EXPECT_EQ(mail.Subject, kTitle + " - unknown task failed");
        EXPECT_TRUE(StartsWith(mail.Body, "This message was automatically sent by " + kTitle +
                                              ".\nUnexpected error:\n"))
            << mail.Body;
    }
    EXPECT_NE(mails[0].Body.find("Folder " + (temp.Path() / "Tasks" / missing).string() +
                                 " doesn't exist"),
              std::string::npos);
    EXPECT_NE(mails[1].Body.find("Invalid task identifier"), std::string::npos);
}

TEST_F(TaskRunnerTest, MailSwitchOverrideAndLogTextAndAFailingServer) {
    // Switched off and not forced: nothing, whatever the outcome.
    TSmtpConfig config = LoadSmtpConfig(*mailSettings, "");
    // Mail is switched off in the saved SMTP config.
    config.Use = false;
    SaveSmtpConfig(config, *mailSettings, "");
    auto failing = MakeTask("error");
    EXPECT_EQ(ExecuteScheduledTask(failing->GUID(), std::make_shared<TScriptedAdapter>(),
                                   EntryOptions(), Env()),
              2);
    EXPECT_TRUE(ReadMails(mailDir->Path().string()).empty());

    // Forced by MailOnSuccess, to the task's own address, with the user log as body.
    auto task = MakeTask("ok");
    // The spaces around the override address are expected to be trimmed from the recipient.
    task->ParamSettings()->SetAsString("OverrideEmail", "  owner@client.test ");
    TTaskRunOptions options;
    // MailOnSuccess sends a mail although config.Use is still false here.
    options.MailOnSuccess = true;
    options.UseOverrideEmail = true;
    options.IncludeUserLog = true;
    EXPECT_EQ(
        ExecuteScheduledTask(task->GUID(), std::make_shared<TScriptedAdapter>(), options, Env()),
        0);
    auto mails = ReadMails(mailDir->Path().string());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Subject,
              kTitle + " - Timeclock Data Import task Successful (Cl# CL7, Co# ACME01)");
    EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"owner@client.test"});
    // IncludeUserLog puts the user log text in the body, where the adapter's "Started" event
    // appears.
    EXPECT_NE(mails[0].Body.find("Event: Started"), std::string::npos) << mails[0].Body;

    // The override is ignored unless asked for.
    options.UseOverrideEmail = false;
    // A second run of the same task. The mail folder is not cleared, so its mail is the second one
    // read.
    EXPECT_EQ(
        ExecuteScheduledTask(task->GUID(), std::make_shared<TScriptedAdapter>(), options, Env()),
        0);
    mails = ReadMails(mailDir->Path().string());
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].Recipients, std::vector<std::string>{"ops@velmora.test"});

    // A server that does not answer changes nothing.
    int closedPort;
    {
        // The simulator lives only inside this block. Once it is destroyed, its port is used as
        // one where nothing answers.
        SimulatorProcess gone("smtp_server.py", {"--mail-dir", temp.Path().string()});
        closedPort = gone.Port();
    }
    config.Use = true;
    config.Port = closedPort;
    SaveSmtpConfig(config, *mailSettings, "");
    // Both runs keep their usual codes, 2 and 3, even though the report cannot be delivered.
    EXPECT_EQ(ExecuteScheduledTask(failing->GUID(), std::make_shared<TScriptedAdapter>(),
                                   EntryOptions(), Env()),
              2);
    EXPECT_EQ(ExecuteScheduledTask("{0F0F0F0F-0000-4000-8000-000000000000}",
                                   std::make_shared<TScriptedAdapter>(), EntryOptions(), Env()),
              3);
}

// A report the server refuses leaves a warning with its reply in the run's logs, the status
// as the work left it; and nothing the run writes can be read by other users.
TEST_F(TaskRunnerTest, RefusedReportIsAWarningInTheRunsLogAndEveryFileIsPrivate) {
    // A wrong password makes the simulator refuse the login with a 535 reply.
    TSmtpConfig config = LoadSmtpConfig(*mailSettings, "");
    config.Password = "wrong-pass";
    SaveSmtpConfig(config, *mailSettings, "");
    // Both outcomes mail under EntryOptions, so both try to send and both get refused.
    for (const auto& [behaviour, code] :
         {std::pair<std::string, uint16_t>{"warn", 1}, {"error", 2}}) {
        SCOPED_TRACE(behaviour);
        auto task = MakeTask(behaviour);
        EXPECT_EQ(ExecuteScheduledTask(task->GUID(), std::make_shared<TScriptedAdapter>(),
                                       EntryOptions(), Env()),
                  code);
        fs::path run = OnlyRunFolder(task);
        // The refused mail leaves the status as the work set it, with no text added.
        EXPECT_EQ(ReadFileText(run / "status"), std::to_string(code) + "\r\n\r\n");
        for (const fs::path& log : {run / "User" / "Log.html", run / "task-debug.log"}) {
            std::string text = ReadFileText(log);
            EXPECT_NE(text.find("The report mail was not sent: 535 5.7.8 Authentication "
                                "credentials invalid"),
                      std::string::npos)
                << log;
            // The refusal is logged, but the password sent with it must not be.
            EXPECT_EQ(text.find("wrong-pass"), std::string::npos) << log;
            // Log.html written again after the mail keeps its image folder, without a word.
            EXPECT_EQ(text.find("File exists"), std::string::npos) << log;
        }
    }
    // A run that does not get as far as its logs says it on standard error (job.log).
    std::vector<std::string> lines;
    // FailureLine collects the lines otherwise written to standard error. The missing-task run
    // gives two lines, the second being the mail refusal.
    TTaskRunEnvironment env = Env();
    env.FailureLine = [&lines](const std::string& line) { lines.push_back(line); };
    EXPECT_EQ(ExecuteScheduledTask("{0F0F0F0F-0000-4000-8000-000000000000}",
                                   std::make_shared<TScriptedAdapter>(), EntryOptions(), env),
              3);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "The report mail was not sent: 535 5.7.8 Authentication credentials invalid");
    // Every send was refused, so the simulator stored nothing.
    EXPECT_TRUE(ReadMails(mailDir->Path().string()).empty());

    int checked = 0;
    // symlink_status checks a link itself rather than its target. No entry under Tasks may carry
    // any group or others permission bit.
    for (const auto& entry : fs::recursive_directory_iterator(temp.Path() / "Tasks")) {
        auto mode = entry.symlink_status().permissions();
        EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << entry.path();
        ++checked;
    }
    // More than ten entries, so the permission check covered real run output and not just a few
    // folders.
    EXPECT_GT(checked, 10);
}

TEST_F(TaskRunnerTest, TwoRunsOfOneTaskAtOnceFinishInTheirOwnFoldersWhileItCannotBeDeleted) {
    // Mail is off so the concurrent runs need no server.
    TSmtpConfig config = LoadSmtpConfig(*mailSettings, "");
    config.Use = false;
    SaveSmtpConfig(config, *mailSettings, "");
    auto task = MakeTask("wait");
    std::string go = (temp.Path() / "go").string();
    task->ParamSettings()->SetAsString("GoFile", go);

    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        // Each child runs the task in its own process. It leaves with _exit, which skips atexit
        // handlers and the child's copy of the test teardown.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            uint16_t code = ExecuteScheduledTask(task->GUID(), std::make_shared<TScriptedAdapter>(),
                                                 EntryOptions(), Env());
            _exit(code);
        }
        children.push_back(child);
    }
    // Counts runs of the task whose status code is tsRunning.
    auto running = [&] {
        int n = 0;
        for (const auto& run : task->GetTaskResults()) n += run.Status.Code == tsRunning;
        return n;
    };
    // Waits up to 1000 × 10 ms for both children to record a running status.
    for (int i = 0; i < 1000 && running() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(running(), 2);
    // While runs are active, deleting the task and changing its parameters both throw
    // EqzException.
    EXPECT_THROW(store.DeleteTask(task->GUID()), EqzException);
    EXPECT_THROW(store.LoadTask(task->GUID())->ParamSettings()->SetAsString("Behaviour", "x"),
                 EqzException);

    // Writing the go file releases the wait loop in both children.
    testing_support::WriteFileText(go, "go");
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // Each child must exit normally, with the code 0 that ExecuteScheduledTask returned.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto runs = task->GetTaskResults();
    ASSERT_EQ(runs.size(), 2u);
    std::vector<std::string> folders;
    for (const auto& run : runs) {
        EXPECT_EQ(run.Status.Code, 0);
        folders.push_back(run.Folder);
    }
    std::sort(folders.begin(), folders.end());
    // Both runs start within the same clock second, so the second folder gets the " (1)" suffix.
    EXPECT_EQ(folders, (std::vector<std::string>{"2026-05-01-063000", "2026-05-01-063000 (1)"}));
    // Deleting succeeds once no run is active.
    store.DeleteTask(task->GUID());
}

}  // namespace
