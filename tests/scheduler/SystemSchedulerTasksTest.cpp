// The task list of the scheduler window over task folders and a crontab kept by a stand-in
// crontab program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CronTestSupport.h"
#include "SchedulerTestSupport.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "scheduler/SystemSchedulerCrontab.h"
#include "scheduler/SystemSchedulerTasks.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using scheduler_test::At;
using scheduler_test::TFixedClock;
using testing_support::TempDir;

namespace {

// An adapter whose Describe can be made to fail for one task, and whose summary text changes with
// version, so tests can check how the scheduler lists summaries.
class TFakeAdapter : public ITaskAdapter {
  public:
    void Execute(const ICommonLoggerPtr&, const IScheduledTaskPtr&) override {}
    void Describe(const ICommonLoggerPtr&, const IScheduledTaskPtr& task,
                  std::string& text) override {
        // Describe throws only for the task whose GUID matches failFor, which leaves the other
        // tasks describable.
        if (failFor == task->GUID()) throw EqzException("service unreachable");
        // Name() here is the task kind passed first to NewTask, which is why the summary reads
        // "Summary of TCImport v1".
        text = "Summary of " + task->Name() + " v" + std::to_string(version);
    }
    std::string failFor;
    int version = 1;
};

// Runs the scheduler against a fake crontab program, a task store on a fixed clock, and a shell
// script that stands in for the program.
class SchedulerTasksTest : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so dir_ exists before crontab_ and clock_
    // exists before store_ receives it. app_ and ranFile_ are filled in the body.
    SchedulerTasksTest()
        : crontab_(dir_),
          clock_(std::make_shared<TFixedClock>(At(2026, 3, 5, 6, 0, 0))),
          store_((dir_.Path() / "Tasks").string(), clock_) {
        fs::create_directories(store_.TasksDir());
        app_ = dir_.File("app");
        ranFile_ = dir_.File("ran");
        // The script writes its arguments one per line to a temporary file and then renames it, so
        // ranFile_ only appears once it is complete and WaitForRun never reads a partial file.
        testing_support::WriteFileText(app_, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + ranFile_ +
                                                 ".tmp'\nmv '" + ranFile_ + ".tmp' '" + ranFile_ +
                                                 "'\n");
        // The script must be executable to be started from a crontab line or by "run now".
        chmod(app_.c_str(), 0755);
    }

    // Each call builds a fresh scheduler, which reads the task folders and the crontab as they
    // stand at that moment.
    std::unique_ptr<TScheduler> MakeScheduler() {
        TSchedulerOptions options;
        options.ApplicationPath = app_;
        options.ApplicationTitle = "Velmora Import";
        options.ExecutableName = "velmora";
        return std::make_unique<TScheduler>(
            adapter_, log_.Logger, store_, CreateDefaultSystemScheduler(store_, crontab_.Program()),
            options);
    }
    // Only the company code varies between tasks, and it shows up in the work item name as "Co
    // #<code>".
    IScheduledTaskPtr NewTask(const std::string& code) {
        TVelCompanyDef company = scheduler_test::DemoCompany();
        company.CustomCompanyNumber = code;
        return store_.NewTask("TCImport", "Timeclock Data Import", company);
    }
    void AddRun(const IScheduledTaskPtr& task, TDateTime when, uint16_t code) {
        // The clock is set before the session is opened, so the run is stamped with when. For
        // example, AddRun(task, 3/3 06:00, 3) lists LAST_RUN_TIME as 2026-03-03T06:00:00.
        clock_->Set(when);
        TTaskStatusFile status(task->NewSession().StatusFile);
        // Code 3 is written with the message "it broke", which the list shows as "Scheduler
        // error".
        status.Write(code, code == 3 ? "it broke" : "");
    }
    bool Logged(TLogMessageKind kind, const std::string& text) const {
        return log_.Sink->HasMessage(kind, text);
    }
    std::string WaitForRun() const {
        // Polls for up to 1000 × 10 ms, which is ten seconds, and returns "(not run)" if the file
        // never appears.
        for (int i = 0; i < 1000 && !fs::exists(ranFile_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(ranFile_) ? testing_support::ReadFileText(ranFile_) : "(not run)";
    }

    TempDir dir_;
    cron_test::TFakeCrontab crontab_;
    std::shared_ptr<TFixedClock> clock_;
    TTaskStore store_;
    std::shared_ptr<TFakeAdapter> adapter_ = std::make_shared<TFakeAdapter>();
    scheduler_test::TTestLogger log_;
    std::string app_, ranFile_;
};

TEST_F(SchedulerTasksTest, RefreshListsTasksWithLastRunsAndWorkItemState) {
    IScheduledTaskPtr never = NewTask("AA");
    IScheduledTaskPtr ran = NewTask("BB");
    // The runs are added out of time order. The latest by time, on 3/3 with code 3, is the one
    // listed as the last run.
    AddRun(ran, At(2026, 3, 1, 6, 0, 0), 1);
    AddRun(ran, At(2026, 3, 3, 6, 0, 0), 3);
    AddRun(ran, At(2026, 3, 2, 6, 0, 0), 0);
    // A folder without task.ini is logged and left out of the list.
    fs::create_directories(store_.TasksDir() + "/{00000000-0000-0000-0000-000000000000}");
    // A work item named without the company part, as older versions made them.
    crontab_.SetTable("MAILTO=x\n# velmora-tw-import task: velmora - " + ran->GUID() +
                      ".job\n# flags: disabled\n# velmora-tw-import end: velmora - " + ran->GUID() +
                      ".job\n");

    auto scheduler = MakeScheduler();
    const auto& rows = scheduler->Tasks();
    ASSERT_EQ(rows.size(), 2u);  // the folder without task.ini is logged and left out
    // The order of the rows is not fixed, so each row is picked by GUID.
    const TSchedulerTaskRow& a = rows[0].GUID == never->GUID() ? rows[0] : rows[1];
    const TSchedulerTaskRow& b = rows[0].GUID == ran->GUID() ? rows[0] : rows[1];
    EXPECT_EQ(a.LAST_RUN_STATUS, "Never run");
    EXPECT_TRUE(a.LAST_RUN_TIME.IsZero());
    // A task without a work item has no enabled state at all.
    EXPECT_FALSE(a.ENABLED.has_value());
    EXPECT_EQ(a.SUMMARY, "Summary of TCImport v1");
    EXPECT_EQ(a.NAME, "Timeclock Data Import");
    EXPECT_EQ(a.CUSTOM_COMPANY_NUMBER, "AA");
    EXPECT_EQ(b.LAST_RUN_STATUS, "Scheduler error");
    EXPECT_EQ(FormatDateTimeIso(b.LAST_RUN_TIME), "2026-03-03T06:00:00");
    EXPECT_EQ(b.ENABLED, std::optional<bool>(false));

    ASSERT_TRUE(scheduler->LocateTask(ran->GUID()));
    EXPECT_EQ(scheduler->Results().size(), 3u);
    // AllResults is ordered by run time, so index 0 is 3/1 and index 2 is the 3/3 failure.
    auto all = scheduler->AllResults();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(FormatDateTimeIso(all[0].WHEN), "2026-03-01T06:00:00");
    EXPECT_EQ(all[2].STATUS, "Scheduler error");
    EXPECT_EQ(all[2].MESSAGE, "it broke");
    EXPECT_EQ(all[2].CUSTOM_COMPANY_NUMBER, "BB");

    // The current task stays current across a refresh.
    scheduler->Refresh();
    // After a refresh, CurrentTaskIndex still points at the task located above.
    EXPECT_EQ(scheduler->Tasks()[scheduler->CurrentTaskIndex()].GUID, ran->GUID());
}

TEST_F(SchedulerTasksTest, NewTaskGetsItsWorkItemAndScheduleAndCanBeEnabledAndDisabled) {
    // A line of the user's own, which must stay at the top of the table through every edit.
    crontab_.SetTable("# the user's line\n");
    auto scheduler = MakeScheduler();
    IScheduledTaskPtr task = NewTask("C1");
    scheduler->AddTask(task);
    ASSERT_EQ(scheduler->Tasks()[scheduler->CurrentTaskIndex()].GUID, task->GUID());
    // A new task is added enabled, with an empty schedule.
    EXPECT_EQ(scheduler->Tasks()[scheduler->CurrentTaskIndex()].ENABLED, std::optional<bool>(true));
    // Shown at once, as a refresh would show it.
    EXPECT_EQ(scheduler->Tasks()[scheduler->CurrentTaskIndex()].SCHEDULE_STATE, "Not scheduled");

    std::string name = "velmora - Co #C1 - " + task->GUID() + ".job";
    TCrontabFile file = TCrontabFile::Parse(crontab_.Table());
    const TCrontabItem* item = file.Find(name);
    ASSERT_NE(item, nullptr) << crontab_.Table();
    EXPECT_EQ(item->ApplicationName, app_);
    EXPECT_EQ(item->Parameters, task->GUID());
    EXPECT_EQ(item->Comment, "Please use \"Velmora Import\" to manage this task.");
    EXPECT_TRUE(item->RunOnlyIfLoggedOn);
    EXPECT_TRUE(item->Schedule.empty());

    // The callback receives the current schedule and returns true to save its edited value. Here
    // it sees an empty schedule on the first edit.
    scheduler->ShowScheduleForCurrentTask([](std::string& schedule) {
        EXPECT_EQ(schedule, "");
        schedule = "15 7 * * 1-5";
        return true;
    });
    scheduler->ShowScheduleForCurrentTask([](std::string& schedule) {
        schedule = "0 0 * * *";
        return false;  // cancelled: nothing saved
    });
    EXPECT_TRUE(Logged(lmDebug, "Saved"));
    EXPECT_TRUE(Logged(lmDebug, "Not saved"));
    EXPECT_EQ(scheduler->Tasks()[scheduler->CurrentTaskIndex()].SCHEDULE, "15 7 * * 1-5");
    EXPECT_EQ(scheduler->Tasks()[scheduler->CurrentTaskIndex()].SCHEDULE_STATE, "");
    // The saved line runs a wrapper, starting with "{ date", that calls the quoted program with
    // the GUID and then echoes.
    EXPECT_NE(crontab_.Table().find("\n15 7 * * 1-5 { date"), std::string::npos)
        << crontab_.Table();
    EXPECT_NE(crontab_.Table().find("'" + app_ + "' '" + task->GUID() + "'; echo"),
              std::string::npos)
        << crontab_.Table();

    // Disabling adds a comment to the item and prefixes its schedule line with "#disabled#",
    // keeping the schedule for when it is enabled again.
    scheduler->EnableCurrentTask(false);
    EXPECT_NE(crontab_.Table().find("Task is disabled."), std::string::npos);
    EXPECT_NE(crontab_.Table().find("#disabled# 15 7 * * 1-5"), std::string::npos);
    scheduler->Refresh();
    ASSERT_TRUE(scheduler->LocateTask(task->GUID()));
    EXPECT_EQ(scheduler->Tasks()[scheduler->CurrentTaskIndex()].ENABLED,
              std::optional<bool>(false));
    scheduler->EnableCurrentTask(true);
    EXPECT_EQ(crontab_.Table().find("Task is disabled."), std::string::npos);

    // Giving a password clears RunOnlyIfLoggedOn, yet the password is never written into the
    // table. An empty password sets the flag again.
    scheduler->CurrentTaskSetAccountInfo(CurrentUserName(), "secret");
    EXPECT_FALSE(TCrontabFile::Parse(crontab_.Table()).Find(name)->RunOnlyIfLoggedOn);
    EXPECT_EQ(crontab_.Table().find("secret"), std::string::npos);
    scheduler->CurrentTaskSetAccountInfo(CurrentUserName(), "");
    EXPECT_TRUE(TCrontabFile::Parse(crontab_.Table()).Find(name)->RunOnlyIfLoggedOn);
    EXPECT_EQ(scheduler->CurrentTaskAccount(), CurrentUserName());
    // rfind with position 0 checks that the table still starts with the user's line.
    EXPECT_EQ(crontab_.Table().rfind("# the user's line\n", 0), 0u);
}

TEST_F(SchedulerTasksTest, RunNowRecreatesALostWorkItemAndStartsTheProgram) {
    IScheduledTaskPtr task = NewTask("C2");
    auto scheduler = MakeScheduler();
    ASSERT_TRUE(scheduler->LocateTask(task->GUID()));
    // Asking whether the task is running also creates its missing work item and logs a warning.
    EXPECT_FALSE(scheduler->CurrentTaskIsRunning());  // creates the missing item
    std::string name = "velmora - Co #C2 - " + task->GUID() + ".job";
    EXPECT_TRUE(
        Logged(lmWarning, "Cannot find system task with name " + name + ". Creating new one."));
    // The work item is wiped from outside, so RunCurrentTask has to create it again before
    // starting the program.
    crontab_.SetTable("");  // lost again outside the program
    scheduler->RunCurrentTask();
    // The script writes each argument on its own line, so the GUID followed by a newline shows it
    // was started with the task GUID.
    EXPECT_EQ(WaitForRun(), task->GUID() + "\n");
    EXPECT_NE(TCrontabFile::Parse(crontab_.Table()).Find(name), nullptr);

    // While a status file for a new session is open, the task counts as running.
    TTaskStatusFile running(task->NewSession().StatusFile);
    EXPECT_TRUE(scheduler->CurrentTaskIsRunning());
}

// "Run now" leaves what a cron start leaves in the job log: the start, the program's words
// and its exit code. A start that ended without a run (exit code 3 before the run folder)
// shows as "Did not start" instead of the previous run's "OK".
TEST_F(SchedulerTasksTest, RunNowRecordsItsExitCodeAndAStartThatFailedShows) {
    struct TCase {
        const char* Script;    // what the started program does
        const char* ExitLine;  // the job log's last line
        const char* Status;    // the task's last run as listed
    };
    // Killed by signal 9, the shell reports exit code 137, which is 128 + 9. Only exit 0 keeps
    // "OK".
    const TCase cases[] = {
        {"echo 'Task did not run: the settings database is damaged' >&2; exit 3", "exit code 3",
         "Did not start: Task did not run: the settings database is damaged"},
        {"kill -9 $$", "exit code 137", "Did not start: exit code 137"},
        {"exit 0", "exit code 0", "OK"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Script);
        // Each case rewrites the program and uses a new task, whose earlier OK run on 3/4 is what
        // a failed start must override.
        testing_support::WriteFileText(app_, std::string("#!/bin/sh\n") + c.Script + "\n");
        IScheduledTaskPtr task = NewTask("R1");
        AddRun(task, At(2026, 3, 4, 6, 0, 0), 0);
        auto scheduler = MakeScheduler();
        ASSERT_TRUE(scheduler->LocateTask(task->GUID()));
        scheduler->RunCurrentTask();
        std::string log = store_.TaskDirByGUID(task->GUID()) + "/job.log";
        std::string text;
        // Polls for up to ten seconds until the job log contains its exit line.
        for (int i = 0; i < 1000 && text.find("exit code") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            text = fs::exists(log) ? testing_support::ReadFileText(log) : "";
        }
        EXPECT_NE(text.find(" started now\n"), std::string::npos) << text;
        // Searching back from size - 2 skips the final newline, so the substring is the last line.
        // For example, "...\nexit code 3\n" gives "exit code 3\n".
        EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
                  std::string(c.ExitLine) + "\n");
        scheduler->Refresh();
        ASSERT_TRUE(scheduler->LocateTask(task->GUID()));
        EXPECT_EQ(scheduler->Tasks()[scheduler->CurrentTaskIndex()].LAST_RUN_STATUS, c.Status);
    }
}

TEST_F(SchedulerTasksTest, DeleteRemovesWorkItemInEitherNameFormAndTheFolder) {
    IScheduledTaskPtr withCode = NewTask("D1");
    IScheduledTaskPtr withoutCode = NewTask("D2");
    IScheduledTaskPtr noItem = NewTask("D3");
    // Builds a bare work item block with just its start and end markers.
    auto block = [](const std::string& name) {
        return "# velmora-tw-import task: " + name + "\n# velmora-tw-import end: " + name + "\n";
    };
    crontab_.SetTable("0 1 * * * /usr/bin/keep\n" +
                      block("velmora - Co #D1 - " + withCode->GUID() + ".job") +
                      block("velmora - " + withoutCode->GUID() + ".job"));
    auto scheduler = MakeScheduler();
    // D1's item is named with the company code, D2's without it, and D3 has no item. Deletion must
    // succeed in all three cases.
    for (const auto& task : {withCode, withoutCode, noItem}) {
        ASSERT_TRUE(scheduler->LocateTask(task->GUID()));
        scheduler->DeleteCurrentTask();
        EXPECT_FALSE(fs::exists(store_.TaskDirByGUID(task->GUID())));
        EXPECT_FALSE(scheduler->LocateTask(task->GUID()));
    }
    // Only the user's line remains, and after the last deletion no task is current, so the index
    // is -1.
    EXPECT_EQ(crontab_.Table(), "0 1 * * * /usr/bin/keep\n");
    EXPECT_TRUE(scheduler->Tasks().empty());
    EXPECT_EQ(scheduler->CurrentTaskIndex(), -1);
}

// A running task refuses deletion before its schedule is touched; once it ends, deleting
// takes the schedule and then the folder.
TEST_F(SchedulerTasksTest, RunningTaskKeepsItsScheduleWhenDeletionIsRefused) {
    IScheduledTaskPtr task = NewTask("R1");
    auto scheduler = MakeScheduler();
    ASSERT_TRUE(scheduler->LocateTask(task->GUID()));
    scheduler->ShowScheduleForCurrentTask([](std::string& schedule) {
        schedule = "0 6 * * *";
        return true;
    });
    const std::string table = crontab_.Table();
    {
        // Holding the task open for a run makes it count as running until the scope ends.
        auto run = store_.OpenTaskForRun(task->GUID());
        EXPECT_THROW(scheduler->DeleteCurrentTask(), EqzException);
        // The refusal happens before the schedule is changed, so the crontab is exactly as it was
        // before.
        EXPECT_EQ(crontab_.Table(), table);
        EXPECT_TRUE(store_.TaskExists(task->GUID()));
    }
    scheduler->DeleteCurrentTask();
    EXPECT_EQ(crontab_.Table().find(task->GUID()), std::string::npos) << crontab_.Table();
    EXPECT_FALSE(store_.TaskExists(task->GUID()));
}

// Work items whose task folder is gone are listed and can be removed; an item whose job log
// lies in another tasks folder belongs to another setup and is left alone.
TEST_F(SchedulerTasksTest, WorkItemsOfDeletedTasksAreListedAndRemovable) {
    IScheduledTaskPtr kept = NewTask("O1");
    // Neither GUID has a task folder. The second item's output line points at another setup's
    // tasks folder.
    const std::string gone = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
    const std::string elsewhere = "{7C9E6679-7425-40DE-944B-E07FC1F90AE7}";
    auto block = [](const std::string& guid, const std::string& extra) {
        std::string name = "velmora - Co #9 - " + guid + ".job";
        return "# velmora-tw-import task: " + name + "\n# parameters: " + guid + "\n" + extra +
               "0 6 * * * '/opt/app' '" + guid +
               "' >/dev/null 2>&1\n# velmora-tw-import end: " + name + "\n";
    };
    crontab_.SetTable(block(gone, "") +
                      block(elsewhere, "# output: /other/Tasks/" + elsewhere + "/job.log\n"));
    auto scheduler = MakeScheduler();
    // Only the item whose job log would lie in this store's tasks folder is listed as an orphan.
    ASSERT_EQ(scheduler->Orphans().size(), 1u);
    EXPECT_EQ(scheduler->Orphans()[0].GUID, gone);
    EXPECT_EQ(scheduler->Orphans()[0].Schedule, "0 6 * * *");
    EXPECT_EQ(scheduler->Tasks().size(), 1u);
    scheduler->RemoveOrphan(scheduler->Orphans()[0].Name);
    EXPECT_EQ(crontab_.Table().find(gone), std::string::npos);
    EXPECT_NE(crontab_.Table().find(elsewhere), std::string::npos);
    scheduler->Refresh();
    EXPECT_TRUE(scheduler->Orphans().empty());

    // An existing task is deleted, never treated as an orphan.
    ASSERT_TRUE(scheduler->LocateTask(kept->GUID()));
    // The comma operator assigns the schedule and then returns true, so the edit is saved.
    scheduler->ShowScheduleForCurrentTask([](std::string& s) { return s = "@daily", true; });
    // A name that belongs to an existing task is refused by RemoveOrphan.
    EXPECT_THROW(scheduler->RemoveOrphan("velmora - Co #O1 - " + kept->GUID() + ".job"),
                 EqzException);
}

// A schedule that should have started a task since its last run, and did not, shows as
// "Missed"; an enabled item without a schedule as "Not scheduled"; a start that the job log
// recorded but that left no run shows with its reason.
TEST_F(SchedulerTasksTest, MissedNotScheduledAndFailedStartsAreShown) {
    IScheduledTaskPtr missed = NewTask("M1");
    IScheduledTaskPtr onTime = NewTask("M2");
    IScheduledTaskPtr unscheduled = NewTask("M3");
    IScheduledTaskPtr failed = NewTask("M4");
    IScheduledTaskPtr justSet = NewTask("M5");
    // missed and justSet both last ran on 3/1 at 06:00. The others have no runs yet.
    AddRun(missed, At(2026, 3, 1, 6, 0, 0), 0);
    AddRun(justSet, At(2026, 3, 1, 6, 0, 0), 0);
    // Scheduled on the 2nd; the 3rd, 4th and 5th at 06:00 were due since.
    clock_->Set(At(2026, 3, 2, 12, 0, 0));
    auto scheduler = MakeScheduler();
    for (const auto& task : {missed, onTime, unscheduled, failed}) {
        ASSERT_TRUE(scheduler->LocateTask(task->GUID()));
        if (task != unscheduled)
            scheduler->ShowScheduleForCurrentTask(
                [](std::string& s) { return s = "0 6 * * *", true; });
        else
            scheduler->EnableCurrentTask(true);
    }
    // missed runs on 3/3, but 3/4 and 3/5 at 06:00 then pass without a run, so it is Missed. Its
    // next start is 3/6 06:00.
    AddRun(missed, At(2026, 3, 3, 6, 0, 0), 0);
    // onTime ran at 06:00:01 on 3/5, after the latest start due, so nothing is missed.
    AddRun(onTime, At(2026, 3, 5, 6, 0, 1), 0);
    AddRun(failed, At(2026, 3, 4, 6, 0, 1), 0);
    // The job log shows a start at 3/5 06:00 that exited with 127 and left no run. That start is
    // newer than the 3/4 run, so it is listed as the last run with its reason.
    testing_support::WriteFileText(store_.TaskDirByGUID(failed->GUID()) + "/job.log",
                                   "2026-03-04 06:00:00 started\nexit code 0\n"
                                   "2026-03-05 06:00:00 started\n"
                                   "sh: 1: /opt/app: not found\nexit code 127\n");
    // Scheduled only now, after this morning's time: nothing was missed yet.
    clock_->Set(At(2026, 3, 5, 6, 5, 0));
    ASSERT_TRUE(scheduler->LocateTask(justSet->GUID()));
    scheduler->ShowScheduleForCurrentTask([](std::string& s) { return s = "0 6 * * *", true; });
    scheduler->Refresh();
    auto row = [&](const IScheduledTaskPtr& task) {
        EXPECT_TRUE(scheduler->LocateTask(task->GUID()));
        return scheduler->Tasks()[scheduler->CurrentTaskIndex()];
    };
    EXPECT_EQ(row(missed).SCHEDULE_STATE, "Missed");
    EXPECT_EQ(row(missed).SCHEDULE, "0 6 * * *");
    EXPECT_EQ(FormatDateTimeIso(row(missed).NEXT_RUN_TIME), "2026-03-06T06:00:00");
    EXPECT_EQ(row(onTime).SCHEDULE_STATE, "");
    EXPECT_EQ(row(justSet).SCHEDULE_STATE, "");
    EXPECT_EQ(row(unscheduled).SCHEDULE_STATE, "Not scheduled");
    EXPECT_EQ(row(failed).SCHEDULE_STATE, "");
    EXPECT_EQ(row(failed).LAST_RUN_STATUS, "Did not start: sh: 1: /opt/app: not found");
    EXPECT_EQ(FormatDateTimeIso(row(failed).LAST_RUN_TIME), "2026-03-05T06:00:00");

    // Disabled: nothing is expected to start it; its schedule is still shown. Enabled again,
    // only what falls due from then on counts.
    ASSERT_TRUE(scheduler->LocateTask(missed->GUID()));
    // While disabled, no start is expected, so the state is empty.
    scheduler->EnableCurrentTask(false);
    scheduler->Refresh();
    EXPECT_EQ(row(missed).SCHEDULE_STATE, "");
    EXPECT_EQ(row(missed).SCHEDULE, "0 6 * * *");
    // Re-enabled at 3/5 06:05, only starts due after that count. The 3/6 06:00 start, passed at
    // 06:05, makes it Missed again.
    scheduler->EnableCurrentTask(true);
    scheduler->Refresh();
    EXPECT_EQ(row(missed).SCHEDULE_STATE, "");
    clock_->Set(At(2026, 3, 6, 6, 5, 0));
    scheduler->Refresh();
    EXPECT_EQ(row(missed).SCHEDULE_STATE, "Missed");
}

TEST_F(SchedulerTasksTest, TaskThatCannotBeDescribedIsStillListedAndEditsRefreshTheSummary) {
    IScheduledTaskPtr task = NewTask("E1");
    // Describe fails for this task, yet the task must still be listed, with the error in its
    // summary.
    adapter_->failFor = task->GUID();
    auto scheduler = MakeScheduler();
    ASSERT_EQ(scheduler->Tasks().size(), 1u);
    EXPECT_EQ(scheduler->Tasks()[0].SUMMARY,
              "The description is not available: service unreachable");
    adapter_->failFor.clear();
    adapter_->version = 2;
    // Telling the scheduler that the parameters changed describes the task again, and the summary
    // now shows version 2.
    scheduler->TaskParametersEdited(task);
    EXPECT_EQ(scheduler->Tasks()[0].SUMMARY, "Summary of TCImport v2");
}

TEST_F(SchedulerTasksTest, FailingCrontabProgramFailsInitialisation) {
    // A crontab program that does not exist makes the constructor throw, since the table cannot be
    // read.
    EXPECT_THROW(TScheduler(adapter_, log_.Logger, store_,
                            CreateDefaultSystemScheduler(store_, dir_.File("missing")),
                            TSchedulerOptions{app_, "t", "velmora", std::nullopt}),
                 EqzException);
}

}  // namespace
