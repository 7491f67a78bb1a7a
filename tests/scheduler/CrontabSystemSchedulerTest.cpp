// The system scheduler on a crontab, with a stand-in crontab program that keeps the table in a
// file of the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CronTestSupport.h"
#include "SchedulerTestSupport.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "scheduler/CronExpression.h"
#include "scheduler/CrontabFile.h"
#include "scheduler/CrontabProgram.h"
#include "scheduler/SystemSchedulerCrontab.h"
#include "scheduler/SystemSchedulerRuns.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using scheduler_test::TFixedClock;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

// The task parameter used throughout; TFakeRuns answers only for this id.
const std::string kGuid = "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}";

// Sets the mode to 0755 so that sh and the job lines can execute the script.
void WriteScript(const std::string& path, const std::string& text) {
    WriteFileText(path, text);
    chmod(path.c_str(), 0755);
}

// Polls up to 1000 times at 10 ms, about ten seconds, for a file written by another process, then
// waits 20 ms more for the writer to finish; returns "(missing)" rather than throwing, so the
// failed expectation shows it.
std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(path) ? ReadFileText(path) : std::string("(missing)");
}

// Runs an item's job line as cron would: its command through cron's "%" handling and sh.
TProgramResult RunJobLine(const TCrontabItem& item) {
    // Runs only the command part and ignores the schedule, so a test can run a job at once; a line
    // with no command throws.
    std::string schedule, command;
    if (!SplitCronJobLine(TCrontabFile::JobLine(item), schedule, command))
        throw EqzException("not a job line");
    return RunProgram({"/bin/sh", "-c", cron_test::CronCommand(command)});
}

// Tests set running and last to drive a task's Status, ExitCode and MostRecentRunTime; any other
// id is never running and has no run.
class TFakeRuns : public ITaskRunObserver {
  public:
    bool IsRunning(const std::string& id) const override { return running && id == kGuid; }
    std::optional<TSystemTaskRun> MostRecentRun(const std::string& id) const override {
        if (id != kGuid) return std::nullopt;
        return last;
    }
    bool running = false;
    std::optional<TSystemTaskRun> last;
};

class CrontabSchedulerTest : public ::testing::Test {
  protected:
    // dir_ is declared before crontab_, so the temp folder exists when the fake crontab script is
    // written into it; table_ and program_ then copy its paths.
    CrontabSchedulerTest()
        : crontab_(dir_), table_(crontab_.TableFile()), program_(crontab_.Program()) {}

    TCrontabSchedulerOptions Options() {
        TCrontabSchedulerOptions options;
        options.CrontabProgram = program_;
        options.Clock = clock_;
        options.Runs = runs_;
        return options;
    }
    std::string Table() const { return fs::exists(table_) ? ReadFileText(table_) : ""; }

    // Fills every field before Save, which installs the table through the fake crontab program.
    ISystemTaskPtr AddScheduled(TCrontabSystemScheduler& scheduler, const std::string& name,
                                const std::string& schedule) {
        ISystemTaskPtr task = scheduler.AddTask(name);
        task->SetApplicationName("/opt/velmora/bin/velmora-tw-import");
        task->SetParameters(kGuid);
        task->SetComment("Please use \"Velmora\" to manage this task.");
        task->SetAccountInformation(CurrentUserName(), "");
        task->SetSchedule(schedule);
        task->Save();
        return task;
    }

    TempDir dir_;
    cron_test::TFakeCrontab crontab_;
    std::string table_, program_;
    std::shared_ptr<TFixedClock> clock_ =
        std::make_shared<TFixedClock>(scheduler_test::At(2026, 3, 6, 7, 0, 0));  // a Friday
    std::shared_ptr<TFakeRuns> runs_ = std::make_shared<TFakeRuns>();
};

TEST_F(CrontabSchedulerTest, OtherLinesOfTheUserSurviveAddEditAndRemove) {
    // The table ends with a block start that has no end line; it must survive unchanged like the
    // user's other lines.
    const std::string original =
        "MAILTO=me@example.org\n# my own note\n*/5 * * * * /usr/bin/backup --quick 50%\n"
        "# velmora-tw-import task: half block without end\n";
    WriteFileText(table_, original);
    TCrontabSystemScheduler scheduler(Options());
    AddScheduled(scheduler, "App - Co #12 - " + kGuid + ".job", "0 6 * * 1-5");
    std::string table = Table();
    // rfind from 0 checks that the user's lines remain as an unchanged prefix, with the new item
    // after them.
    EXPECT_EQ(table.rfind(original, 0), 0u) << table;

    // The user edits the table meanwhile; a later change of the item keeps that edit.
    WriteFileText(table_, Table() + "0 1 * * * /usr/bin/late-edit\n");
    // The lookup uses different letter case from the name given to AddScheduled and still finds
    // the task.
    ISystemTaskPtr task = scheduler.FindTask("APP - CO #12 - " + kGuid + ".JOB");
    ASSERT_NE(task, nullptr);
    task->SetDisabled(true);
    task->Save();
    // The line added after the first Save survives a later Save.
    EXPECT_NE(Table().find("/usr/bin/late-edit"), std::string::npos);

    scheduler.RemoveTask("app - co #12 - " + kGuid + ".job");
    // Removing the item leaves exactly the user's lines and the later edit.
    EXPECT_EQ(Table(), original + "0 1 * * * /usr/bin/late-edit\n");
    EXPECT_TRUE(scheduler.TaskNames().empty());
}

TEST_F(CrontabSchedulerTest, WorkItemSettingsRoundTripThroughTheTable) {
    {
        TCrontabSystemScheduler scheduler(Options());
        ISystemTaskPtr task = AddScheduled(scheduler, "App - " + kGuid + ".job", "0 6 * * 1-5");
        EXPECT_EQ(task->Status(), TSystemTaskStatus::HasNotRun);
    }
    // The job line holds the schedule, the quoted program, the quoted parameter and output sent to
    // /dev/null.
    EXPECT_NE(Table().find("\n0 6 * * 1-5 '/opt/velmora/bin/velmora-tw-import' '" + kGuid +
                           "' >/dev/null 2>&1\n"),
              std::string::npos)
        << Table();

    TCrontabSystemScheduler scheduler(Options());
    EXPECT_EQ(scheduler.TaskNames(), std::vector<std::string>{"App - " + kGuid + ".job"});
    ISystemTaskPtr task = scheduler.FindTask("App - " + kGuid + ".job");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->ApplicationName(), "/opt/velmora/bin/velmora-tw-import");
    EXPECT_EQ(task->Parameters(), kGuid);
    EXPECT_EQ(task->Comment(), "Please use \"Velmora\" to manage this task.");
    EXPECT_EQ(task->AccountName(), CurrentUserName());
    EXPECT_EQ(task->Creator(), CurrentUserName());
    EXPECT_TRUE(task->RunOnlyIfLoggedOn());
    EXPECT_FALSE(task->Disabled());
    EXPECT_EQ(task->Schedule(), "0 6 * * 1-5");
    EXPECT_EQ(FormatDateTimeIso(task->NextRunTime()), "2026-03-09T06:00:00");

    // Setting a password turns RunOnlyIfLoggedOn off, as checked after Reload, yet the password
    // text never reaches the table.
    task->SetAccountInformation("", "a password");  // kept nowhere; only the flag changes
    task->SetDisabled(true);
    task->Save();
    EXPECT_EQ(Table().find("a password"), std::string::npos);
    // A disabled item is kept as its job line behind a "#disabled# " prefix, so cron skips it.
    EXPECT_NE(Table().find("\n#disabled# 0 6 * * 1-5 '/opt"), std::string::npos) << Table();
    task->Reload();
    EXPECT_TRUE(task->Disabled());
    EXPECT_FALSE(task->RunOnlyIfLoggedOn());
    // A disabled task has a zero next run time and reports Disabled.
    EXPECT_TRUE(task->NextRunTime().IsZero());
    EXPECT_EQ(task->Status(), TSystemTaskStatus::Disabled);
    EXPECT_THROW(task->SetAccountInformation("someone-else", ""), EqzException);
}

TEST_F(CrontabSchedulerTest, StatusAndRunsComeFromTheRunObserver) {
    TCrontabSystemScheduler scheduler(Options());
    ISystemTaskPtr task = scheduler.AddTask("App - " + kGuid + ".job");
    task->SetParameters(kGuid);
    // With no schedule the task is NotScheduled with a zero next run time; a schedule that can
    // never fire, such as 31 February, gives NoMoreRuns.
    EXPECT_EQ(task->Status(), TSystemTaskStatus::NotScheduled);
    EXPECT_TRUE(task->NextRunTime().IsZero());
    task->SetSchedule("0 0 31 2 *");
    EXPECT_EQ(task->Status(), TSystemTaskStatus::NoMoreRuns);
    task->SetSchedule("@daily");
    // Status and exit code come from the observer: a finished run with exit code 2 gives Ready and
    // ExitCode 2, and the running flag turns Status into Running.
    runs_->last = TSystemTaskRun{scheduler_test::At(2026, 3, 5, 6, 0, 1), 2};
    EXPECT_EQ(task->Status(), TSystemTaskStatus::Ready);
    EXPECT_EQ(task->ExitCode(), 2);
    EXPECT_EQ(FormatDateTimeIso(task->MostRecentRunTime()), "2026-03-05T06:00:01");
    runs_->running = true;
    EXPECT_EQ(task->Status(), TSystemTaskStatus::Running);
    // Minute 61 is outside 0 to 59, so the schedule is refused.
    EXPECT_THROW(task->SetSchedule("61 * * * *"), EqzException);
}

TEST_F(CrontabSchedulerTest, ValuesThatWouldChangeTheCommandAreQuotedOrRefused) {
    TCrontabSystemScheduler scheduler(Options());
    ISystemTaskPtr task = scheduler.AddTask("App - Co #50% - " + kGuid + ".job");
    // A line break in the program path would start a further crontab line, so it is refused, as
    // are relative paths.
    EXPECT_THROW(task->SetApplicationName("/opt/app\n* * * * * /bin/evil"), EqzException);
    EXPECT_THROW(task->SetApplicationName("relative/app"), EqzException);
    EXPECT_THROW(task->SetApplicationName("/opt/a\\%b"), EqzException);  // cron would split it
    EXPECT_THROW(task->SetParameters("x\ny"), EqzException);
    EXPECT_THROW(task->SetEnvironment({"NOT A NAME=1"}), EqzException);
    EXPECT_THROW(task->SetOutputFile("relative.log"), EqzException);
    EXPECT_THROW(scheduler.AddTask("name\n* * * * * /bin/evil"), EqzException);
    // TaskNameByGUID drops the line break and keeps the rest, so "12\n* * * * * evil" becomes part
    // of one name line.
    EXPECT_EQ(TaskNameByGUID("App", kGuid, "12\n* * * * * evil"),
              "App - Co #12* * * * * evil - " + kGuid + ".job");

    // A program path with quotes, blanks and "%", an environment value with "%" and an output
    // file reach the program as they are when the job line runs as cron runs it.
    std::string strange = dir_.File("it's a $(whoami) `x` 100% app");
    std::string out = dir_.File("args");
    // The script writes $0, each argument and VELMORA_X on lines of their own, then writes to
    // stderr and exits 3.
    WriteScript(strange,
                "#!/bin/sh\nfor a in \"$0\" \"$@\" \"$VELMORA_X\"; do printf '%s\\n' "
                "\"$a\"; done > '" +
                    out + "'\necho said on stderr >&2\nexit 3\n");
    task->SetApplicationName(strange);
    task->SetParameters("param with 'quote'; rm -rf /tmp/nothing");
    task->SetEnvironment({"VELMORA_X=50% of 'it'"});
    std::string log = dir_.File("job 100%.log");
    task->SetOutputFile(log);
    task->SetSchedule("* * * * *");
    task->Save();
    TCrontabFile file = TCrontabFile::Parse(Table());
    const TCrontabItem* item = file.Find(task->Name());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Environment, std::vector<std::string>{"VELMORA_X=50% of 'it'"});
    EXPECT_EQ(item->Schedule, "* * * * *");
    // The shell running the job line exits 0 although the program exits 3; the program's code
    // shows only as "exit code 3" in the job log.
    TProgramResult result = RunJobLine(*item);
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(WaitForFile(out),
              strange + "\nparam with 'quote'; rm -rf /tmp/nothing\n50% of 'it'\n");
    // The job log frames what the program said with its start time and exit code.
    auto lines = SplitString(ReadFileText(log), '\n');
    ASSERT_GE(lines.size(), 3u) << ReadFileText(log);
    EXPECT_NE(lines[0].find(" started"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "said on stderr");
    EXPECT_EQ(lines[2], "exit code 3");
}

// A program that cannot be started leaves its reason in the job log, not in /dev/null.
TEST_F(CrontabSchedulerTest, AJobThatCannotStartLeavesItsReasonInTheJobLog) {
    // The item is built directly and never saved, and removed-program is never created.
    TCrontabItem item;
    item.Name = "App - " + kGuid + ".job";
    item.ApplicationName = dir_.File("removed-program");
    item.Parameters = kGuid;
    item.OutputFile = dir_.File("job.log");
    item.Schedule = "0 6 * * *";
    RunJobLine(item);
    std::string log = ReadFileText(item.OutputFile);
    EXPECT_NE(log.find("removed-program"), std::string::npos) << log;
    // 127 is the shell's exit code for a command it cannot find.
    EXPECT_NE(log.find("exit code 127"), std::string::npos) << log;
}

// Lines inside a block that this program did not write are kept, job lines of the user too;
// the block's own job line (the one that starts its task) is the schedule.
TEST_F(CrontabSchedulerTest, LinesTheUserAddedInsideABlockAreKept) {
    // The block has a start line naming the task, application and parameter lines, a job line and
    // note of the user, the block's own job line and an end line.
    const std::string block = "# velmora-tw-import task: App - " + kGuid +
                              ".job\n"
                              "# application: /opt/app\n"
                              "# parameters: " +
                              kGuid +
                              "\n"
                              "*/5 * * * * /usr/bin/users-own-job\n"
                              "# a note of the user\n"
                              "0 6 * * 1-5 '/opt/app' '" +
                              kGuid +
                              "' >/dev/null 2>&1\n"
                              "# velmora-tw-import end: App - " +
                              kGuid + ".job\n";
    WriteFileText(table_, block);
    TCrontabSystemScheduler scheduler(Options());
    ISystemTaskPtr task = scheduler.FindTask("App - " + kGuid + ".job");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Schedule(), "0 6 * * 1-5");
    task->SetSchedule("30 7 * * *");
    task->Save();
    std::string table = Table();
    EXPECT_NE(table.find("*/5 * * * * /usr/bin/users-own-job\n"), std::string::npos) << table;
    EXPECT_NE(table.find("# a note of the user\n"), std::string::npos) << table;
    EXPECT_NE(table.find("30 7 * * * '/opt/app'"), std::string::npos) << table;
    // The old schedule is replaced and does not remain anywhere in the table.
    EXPECT_EQ(table.find("0 6 * * 1-5"), std::string::npos) << table;
}

TEST_F(CrontabSchedulerTest, RunNowStartsTheProgramDetachedWithItsArguments) {
    TCrontabSystemScheduler scheduler(Options());
    ISystemTaskPtr task = scheduler.AddTask("App - " + kGuid + ".job");
    std::string program = dir_.File("program");
    std::string out = dir_.File("ran");
    // The script sleeps 0.2 s, writes its arguments and session id to a .tmp file, then renames
    // it, so WaitForFile never reads a half-written file.
    WriteScript(program, "#!/bin/sh\nsleep 0.2\n{ printf '%s\\n' \"$@\"; ps -o sid= -p $$; } > '" +
                             out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
    task->SetApplicationName(program);
    task->SetParameters(kGuid);
    task->Run();
    std::string ran = WaitForFile(out);
    auto lines = SplitString(ran, '\n');
    ASSERT_GE(lines.size(), 2u) << ran;
    EXPECT_EQ(lines[0], kGuid);
    // A session id different from the test's shows that Run started the program in a new session.
    EXPECT_NE(Trim(lines[1]), std::to_string(getsid(0)));  // a session of its own

    // A program that does not exist makes Run throw with the system's error text.
    task->SetApplicationName(dir_.File("no-such-program"));
    try {
        task->Run();
        ADD_FAILURE() << "no error";
    } catch (const EqzException& e) {
        EXPECT_NE(e.Message().find("No such file or directory"), std::string::npos) << e.Message();
    }
}

TEST_F(CrontabSchedulerTest, CrontabProgramFailuresAreReported) {
    TCrontabSchedulerOptions options = Options();
    // A missing crontab program makes the constructor throw.
    options.CrontabProgram = dir_.File("missing-crontab");
    EXPECT_THROW(TCrontabSystemScheduler bad(options), EqzException);

    TCrontabSystemScheduler scheduler(Options());
    // The name puts the word REFUSE into the table, so the fake program rejects it with exit code
    // 2, and Save reports its "bad table" text.
    ISystemTaskPtr task = scheduler.AddTask("REFUSE me");
    try {
        task->Save();
        ADD_FAILURE() << "no error";
    } catch (const EqzException& e) {
        EXPECT_NE(e.Message().find("bad table"), std::string::npos) << e.Message();
    }
    // Removing an unknown name throws, and so does adding a name that differs only in letter case.
    EXPECT_THROW(scheduler.RemoveTask("never there"), EqzException);
    AddScheduled(scheduler, "Taken", "@daily");
    EXPECT_THROW(scheduler.AddTask("TAKEN"), EqzException);
}

TEST(TaskStoreRunObserver, RunningAndLastRunFromTheRunFolders) {
    TempDir dir;
    auto clock = std::make_shared<TFixedClock>(scheduler_test::At(2026, 3, 5, 6, 0, 0));
    TTaskStore store(dir.Path().string(), clock);
    IScheduledTaskPtr task =
        store.NewTask("TCImport", "Timeclock Data Import", scheduler_test::DemoCompany());
    TTaskStoreRunObserver runs(store);
    EXPECT_FALSE(runs.IsRunning(task->GUID()));
    EXPECT_FALSE(runs.MostRecentRun(task->GUID()).has_value());

    {
        // The first session records exit code 1 and is closed when this scope ends.
        TTaskStatusFile status(task->NewSession().StatusFile);
        status.Write(1, "");
    }
    clock->Set(scheduler_test::At(2026, 3, 6, 6, 0, 0));
    // A second session opened a day later and still open counts as running, while the most recent
    // run stays the finished one from 5 March with exit code 1.
    TTaskStatusFile running(task->NewSession().StatusFile);
    EXPECT_TRUE(runs.IsRunning(task->GUID()));
    auto last = runs.MostRecentRun(task->GUID());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(FormatDateTimeIso(last->Started), "2026-03-05T06:00:00");
    EXPECT_EQ(last->ExitCode, 1);
    running.Write(2, "");
    running.Close();
    EXPECT_FALSE(runs.IsRunning(task->GUID()));
    // Once written and closed, the second session becomes the most recent run.
    EXPECT_EQ(runs.MostRecentRun(task->GUID())->ExitCode, 2);
    // An id shaped like a relative path is not reported as running.
    EXPECT_FALSE(runs.IsRunning("../../etc"));
}

}  // namespace
