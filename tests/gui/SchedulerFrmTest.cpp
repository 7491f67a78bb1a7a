// The "Scheduled tasks" frame offscreen: tasks made by the window's task constructors, their
// schedules in a stand-in crontab, "Run now" starting a stand-in task program that runs the
// task with the real task runner, and the run's logs reached through test programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../scheduler/CronTestSupport.h"
#include "../scheduler/SchedulerTestSupport.h"
#include "GuiTasksTestSupport.h"
#include "common/Exceptions.h"
#include "gui/scheduler/ScheduleDlg.h"
#include "gui/scheduler/SchedulerFrm.h"
#include "scheduler/CrontabProgram.h"
#include "support/ScriptedInteraction.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using gui_tasks_test::TModalAnswers;
using testing_support::TempDir;
using testing_support::TScriptedInteraction;

// The window's task constructors with empty options (SchedulerFrmTestTasks.cpp).
IScheduledTaskPtr MakeTestExportTask(const TTaskStore& store, const TVelCompanyDef& company);
// The tests rely on a task made by these constructors already being in the store: tasks made
// before Configure show up in the grids, as in the tests for runs without files and for editing
// parameters.
IScheduledTaskPtr MakeTestImportTask(const TTaskStore& store, const TVelCompanyDef& company);

namespace {

// Describes tasks without contacting any service.
class TDescribingAdapter : public ITaskAdapter {
  public:
    // Nothing here runs a task; "Run now" starts the program named in Env's options instead, so
    // this adapter only supplies the summaries.
    void Execute(const ICommonLoggerPtr&, const IScheduledTaskPtr&) override {}
    void Describe(const ICommonLoggerPtr&, const IScheduledTaskPtr& task,
                  std::string& text) override {
        // The version goes into the text so a test can see whether the summary was described
        // again: "Summary of Employee Export v1" before an edit, "v2" after the edit callback in
        // Configure has raised the version.
        text = "Summary of " + task->UserFriendlyName() + " v" + std::to_string(version);
    }
    // Starts at 1 and is raised only by the edit callback that Configure installs.
    int version = 1;
};

// Each test gets its own temporary folder holding the crontab, the task store and the opener's
// record, so no test sees another's tasks or schedules.
class SchedulerFrmTest : public ::testing::Test {
  protected:
    // The initializers use dir_, which works only because dir_ is declared before crontab_ and
    // store_; members are built in declaration order, whatever order this list gives.
    SchedulerFrmTest() : crontab_(dir_), store_((dir_.Path() / "Tasks").string()) {
        gui_tasks_test::App();
        fs::create_directories(store_.TasksDir());
        // Exported so that processes started by "Run now" inherit the tasks folder; the last
        // argument 1 replaces a value left by an earlier test.
        setenv("VELMORA_TEST_TASKS_DIR", store_.TasksDir().c_str(), 1);
        opener_ = dir_.File("opener");
        opened_ = dir_.File("opened");
        // The script appends each of its arguments on its own line, so one call with "open" and a
        // file adds two lines; two calls give the four lines the first test reads back through
        // Opened.
        testing_support::WriteFileText(opener_,
                                       "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened_ + "'\n");
        // Mode 0755 makes the script executable, so RunProgram can start it directly.
        chmod(opener_.c_str(), 0755);
    }

    // With brokenCrontab the scheduler is given a crontab program that was never created, which
    // makes Configure throw EqzException and leave InitError set.
    TSchedulerFrmEnvironment Env(bool brokenCrontab = false) {
        TSchedulerFrmEnvironment env;
        env.Store = store_;
        const std::string program =
            brokenCrontab ? dir_.File("missing-crontab") : crontab_.Program();
        // The program path is captured by value, so the lambda stays valid after Env returns.
        env.MakeSystemScheduler = [program](const TTaskStore& store) {
            return CreateDefaultSystemScheduler(store, program);
        };
        env.Options.ApplicationPath =
            (testing_support::BuildDir() / "gui_test_task_program").string();
        env.Options.ApplicationTitle = "Velmora Import";
        env.Options.ExecutableName = "velmora";
        // The first argument tells the two callbacks apart in the opened_ record: "open" for a
        // document, "select" for a file shown in its folder.
        env.OpenDoc = [this](const std::string& file) { RunProgram({opener_, "open", file}); };
        env.OpenInExplorer = [this](const std::string& file) {
            RunProgram({opener_, "select", file});
        };
        // Records first recipient, subject and first attachment joined by '|'; at(0) throws on an
        // empty list, so a mail with no recipient or attachment ends the test with an exception.
        env.MailTo = [this](const std::vector<std::string>& to, const std::string& subject,
                            const std::vector<std::string>& attachments) {
            mails_.push_back(to.at(0) + "|" + subject + "|" + attachments.at(0));
        };
        env.SupportMailAddress = "support@velmora.test";
        return env;
    }

    // The edit callback records the task's GUID and raises the adapter's version, so the next
    // summary reads "v2"; SetCanEditParameters answers canEdit each time the frame asks.
    void Configure(bool canEdit = true) {
        frame_.Configure(
            log_.Logger, adapter_,
            [this](const IScheduledTaskPtr& task) {
                edited_.push_back(task->GUID());
                ++adapter_->version;
                return true;
            },
            &ui_, Env());
        frame_.SetCanEditParameters([this, canEdit](bool& answer) { answer = canEdit; });
    }

    // Only the company code differs from the demo company, and that code is what Row looks up in
    // column 1 of the tasks grid.
    IScheduledTaskPtr NewExportTask(const std::string& code) {
        TVelCompanyDef company = scheduler_test::DemoCompany();
        company.CustomCompanyNumber = code;
        return MakeTestExportTask(store_, company);
    }
    IScheduledTaskPtr NewImportTask(const std::string& code) {
        TVelCompanyDef company = scheduler_test::DemoCompany();
        company.CustomCompanyNumber = code;
        return MakeTestImportTask(store_, company);
    }
    // Adds a task through the frame, answering its schedule dialog with the expression.
    void AddWithSchedule(const IScheduledTaskPtr& task, const std::string& cron) {
        // The answer is queued before AddTask because the schedule dialog opens modally inside
        // that call; it takes the dialog as a TDialogHolder holding a TScheduleFrm, sets the
        // expression and accepts, so the returned result is Accepted.
        modals_.Queue([cron](QDialog& dialog) {
            auto* holder = static_cast<TDialogHolder*>(&dialog);
            auto* frame = static_cast<TScheduleFrm*>(holder->Dialog());
            frame->SetExpression(cron);
            holder->accept();
            return holder->result();
        });
        frame_.AddTask(task);
    }
    // UpdateActions runs first so the state read reflects the current tables and selection.
    bool Enabled(const char* action) {
        frame_.UpdateActions();
        return frame_.Action(action)->isEnabled();
    }
    void Click(const char* action) {
        frame_.UpdateActions();
        // A disabled action fails the test here and is never triggered; being an ASSERT in a void
        // helper, it returns only from Click and the test goes on.
        ASSERT_TRUE(frame_.Action(action)->isEnabled()) << action;
        frame_.Action(action)->trigger();
    }
    // The tasks grid row of a company (rows follow the task folders' order after a refresh).
    int Row(const std::string& companyCode) {
        // Scans column 1 for the code and returns the first matching row, or -1 when no row has
        // it; with two tasks of one company, such as A1, only the first is found.
        for (int row = 0; row < frame_.TasksGrid()->model()->rowCount(); ++row)
            if (Cell(frame_.TasksGrid(), row, 1).toStdString() == companyCode) return row;
        return -1;
    }
    // The column of a header text, so new columns move no test.
    int Column(QTableView* grid, const QString& header) {
        // Compares the displayed header text, so a column found this way keeps working when
        // columns are added or reordered; -1 when no header matches.
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            if (grid->model()->headerData(column, Qt::Horizontal).toString() == header)
                return column;
        return -1;
    }
    QString Cell(QTableView* grid, int row, int column) {
        return grid->model()->index(row, column).data().toString();
    }
    std::vector<std::string> Opened() {
        // The record file exists only after the opener's first append, so no file means nothing
        // was opened.
        if (!fs::exists(opened_)) return {};
        std::vector<std::string> lines;
        for (const auto& line : SplitString(testing_support::ReadFileText(opened_), '\n'))
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // Waits until the task's newest run has finished (its status file is written and free).
    void WaitForRunToFinish(const IScheduledTaskPtr& task) {
        // Up to 3000 polls 10 ms apart, about 30 seconds; the task is loaded again from the store
        // each time so status written by the other process is seen, and any code below tsRunning
        // counts as finished.
        for (int i = 0; i < 3000; ++i) {
            auto results = store_.LoadTask(task->GUID())->GetTaskResults();
            if (!results.empty() && results.back().Status.Code < tsRunning) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Like ASSERT in Click, this fails the test but returns only from this helper.
        FAIL() << "the run did not finish";
    }

    // Declared first so the application exists before any later member, frame_ included, is built;
    // the constructor body runs only after all members exist.
    bool appReady_ = (gui_tasks_test::App(), true);
    TempDir dir_;
    cron_test::TFakeCrontab crontab_;
    TTaskStore store_;
    // Shared with the frame, so the test sees the version raised by the edit callback and the
    // frame's next summary uses it.
    std::shared_ptr<TDescribingAdapter> adapter_ = std::make_shared<TDescribingAdapter>();
    scheduler_test::TTestLogger log_;
    TScriptedInteraction ui_;
    TModalAnswers modals_;
    TSchedulerFrm frame_;
    std::string opener_, opened_;
    std::vector<std::string> mails_, edited_;
};

TEST_F(SchedulerFrmTest, NewTasksAreScheduledRunAndTheirLogsOpened) {
    Configure();
    EXPECT_FALSE(Enabled("actRunNow")) << "no tasks yet";
    IScheduledTaskPtr exportTask = NewExportTask("NW01");
    AddWithSchedule(exportTask, "30 6 * * 1,3");
    IScheduledTaskPtr importTask = NewImportTask("HF01");
    AddWithSchedule(importTask, "0 22 * * *");
    // No answer left over means each AddTask opened exactly one schedule dialog, and none
    // unexpected means no other modal came up.
    EXPECT_EQ(modals_.Pending(), 0u);
    EXPECT_EQ(modals_.unexpected, 0);

    // Both rows with their summaries, by company; the new task is the current one.
    QTableView* tasks = frame_.TasksGrid();
    // HF01's import is row 0 although added second: the grid is ordered by company code, then
    // kind, and "HF01" sorts before "NW01".
    ASSERT_EQ(tasks->model()->rowCount(), 2);
    EXPECT_EQ(Cell(tasks, 0, 0), "Timeclock Data Import");
    EXPECT_EQ(Cell(tasks, 0, 1), "HF01");
    EXPECT_EQ(Cell(tasks, 0, 6), "Never run");
    EXPECT_EQ(Cell(tasks, 1, 0), "Employee Export");
    EXPECT_EQ(Cell(tasks, 1, 1), "NW01");
    EXPECT_EQ(frame_.SummaryMemo()->toPlainText(), "Summary of Timeclock Data Import v1");
    EXPECT_EQ(frame_.DetailLabel("CUSTOM_COMPANY_NUMBER")->text(), "HF01");

    // The schedules are in the crontab, each starting the program with its task.
    const std::string table = crontab_.Table();
    EXPECT_NE(table.find("30 6 * * 1,3"), std::string::npos) << table;
    EXPECT_NE(table.find("0 22 * * *"), std::string::npos) << table;
    EXPECT_NE(table.find(exportTask->GUID()), std::string::npos);
    EXPECT_NE(table.find(importTask->GUID()), std::string::npos);

    // "Run now" on the export task; its result shows after "Refresh".
    frame_.SelectTasks({Row("NW01")});
    // Answers the confirmation question that "Run now" asks; the one message after it is the
    // notice that the run has started.
    ui_.QueueAnswer(true, "Run task?");
    Click("actRunNow");
    ASSERT_EQ(ui_.Messages.size(), 1u);
    EXPECT_EQ(ui_.Messages[0],
              "The task is running now. Press the \"Refresh\" button a minute later to see the "
              "result");
    WaitForRunToFinish(exportTask);
    // The run is over, yet its result is not in the tables until "Refresh" rebuilds them, so there
    // is no result row for "Show log" to act on.
    EXPECT_FALSE(Enabled("actShowLog")) << "the tables are not rebuilt by Run now";
    Click("actRefresh");
    EXPECT_EQ(Cell(tasks, Row("NW01"), 6), "Warning");
    EXPECT_EQ(Cell(tasks, Row("HF01"), 6), "Never run");
    EXPECT_EQ(frame_.DetailLabel("CUSTOM_COMPANY_NUMBER")->text(), "NW01") << "current task kept";
    ASSERT_EQ(frame_.ResultsGrid()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(frame_.ResultsGrid(), 0, 1), "Warning");

    Click("actShowLog");
    Click("actOpenFolder");
    Click("actSendDebugLog");
    EXPECT_TRUE(ui_.Errors.empty()) << ui_.Errors.at(0);
    const auto opened = Opened();
    // "Show log" and "Open folder" each run the opener once, adding an action word and a path;
    // sending the debug log only records a mail, whose attachment is the archive path that "Open
    // folder" selected.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], "open");
    EXPECT_TRUE(FinishesWith(opened[1], "/User/Log.html")) << opened[1];
    EXPECT_TRUE(fs::exists(opened[1]));
    EXPECT_EQ(opened[2], "select");
    EXPECT_TRUE(FinishesWith(opened[3], ".7z")) << opened[3];
    EXPECT_TRUE(fs::exists(opened[3]));
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0], "support@velmora.test|Debug log|" + opened[3]);
    const auto& blocks = log_.Sink->Blocks;
    EXPECT_NE(std::find(blocks.begin(), blocks.end(),
                        "User clicked \"Show log\" for an item in task's results grid"),
              blocks.end());
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), "User clicked \"Run now\""), blocks.end());
}

TEST_F(SchedulerFrmTest, EnableRulesFollowTheTablesAndTheSelection) {
    Configure(false);
    // "Refresh" is the only action usable while there are no tasks.
    for (const char* action : {"actRefresh"}) EXPECT_TRUE(Enabled(action));
    for (const char* action :
         {"actSchedule", "actRunNow", "actDelete", "actEnableSelected", "actDisableAll",
          "actEditParams", "actShowLog", "actShowLog2", "actGotoTask"})
        EXPECT_FALSE(Enabled(action)) << action;
    EXPECT_FALSE(frame_.Action("actRunAs")->isVisible());

    AddWithSchedule(NewExportTask("A1"), "0 1 * * *");
    AddWithSchedule(NewImportTask("B2"), "0 2 * * *");
    AddWithSchedule(NewExportTask("C3"), "0 3 * * *");
    // Even with three tasks this stays disabled, as the message says, because payroll data is not
    // connected.
    EXPECT_FALSE(Enabled("actEditParams")) << "payroll data not connected";
    frame_.SelectTasks({Row("A1"), Row("C3")});
    // Actions that work on a single task are refused while two rows are selected, though the rows'
    // enable state can still be changed.
    for (const char* action : {"actSchedule", "actRunNow", "actDelete"})
        EXPECT_FALSE(Enabled(action)) << action << " with two tasks selected";
    EXPECT_TRUE(Enabled("actEnableSelected"));
    EXPECT_FALSE(Enabled("actShowLog")) << "no runs";

    // Disable treats both selected tasks, then the tables are rebuilt.
    Click("actDisableSelected");
    QTableView* tasks = frame_.TasksGrid();
    const int enabled = Column(tasks, "Enabled");
    ASSERT_GE(enabled, 0);
    EXPECT_EQ(Cell(tasks, Row("A1"), enabled), "No");
    EXPECT_EQ(Cell(tasks, Row("B2"), enabled), "Yes");
    EXPECT_EQ(Cell(tasks, Row("C3"), enabled), "No");
    Click("actEnableAll");
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(tasks, row, enabled), "Yes") << row;

    // With no row selected, only the current task is treated.
    frame_.SelectTasks({Row("B2")});
    // Clearing the selection leaves B2 as the current row, so Disable acts on B2 alone and A1
    // stays enabled.
    frame_.TasksGrid()->selectionModel()->clearSelection();
    Click("actDisableSelected");
    EXPECT_EQ(Cell(tasks, Row("A1"), enabled), "Yes");
    EXPECT_EQ(Cell(tasks, Row("B2"), enabled), "No");
}

TEST_F(SchedulerFrmTest, RunningTasksCanBeNeitherRunNorDeletedAndDeletingAsksFirst) {
    Configure();
    IScheduledTaskPtr task = NewExportTask("R1");
    AddWithSchedule(task, "0 4 * * *");
    {
        // While this object lives the new session's status file is held, and the frame treats the
        // task as running; the block's end releases it before the delete below.
        TTaskStatusFile running(store_.LoadTask(task->GUID())->NewSession().StatusFile);
        Click("actRunNow");
        Click("actDelete");
        EXPECT_EQ(ui_.Messages,
                  (std::vector<std::string>{"Task is already running now",
                                            "Cannot delete task while it is running"}));
        // Both refusals come before any confirmation, so no question was asked.
        EXPECT_TRUE(ui_.Questions.empty());
    }
    // A "no" to the question that starts with this text leaves the task folder in place, as the
    // next check shows.
    ui_.QueueAnswer(false, "Delete task \"");
    Click("actDelete");
    EXPECT_TRUE(fs::exists(store_.TaskDirByGUID(task->GUID())));
    ASSERT_EQ(ui_.Questions.size(), 1u);
    EXPECT_NE(ui_.Questions[0].find(" of R1 "), std::string::npos) << "names the task's company";
    ui_.QueueAnswer(true, "Delete task \"");
    Click("actDelete");
    EXPECT_FALSE(fs::exists(store_.TaskDirByGUID(task->GUID())));
    EXPECT_EQ(frame_.TasksGrid()->model()->rowCount(), 0);
    // Deleting also removes the task's schedule line from the crontab.
    EXPECT_EQ(crontab_.Table().find(task->GUID()), std::string::npos);
}

TEST_F(SchedulerFrmTest, RunsWithoutFilesAreReportedAndGoToTaskFindsTheRun) {
    IScheduledTaskPtr first = NewExportTask("G1");
    IScheduledTaskPtr second = NewImportTask("G2");
    {
        // Only a status file is written for this run, with no log or debug archive, so the file
        // actions below find nothing to open.
        TTaskStatusFile status(second->NewSession().StatusFile);
        status.Write(tsError, "it broke");
    }
    Configure();
    ASSERT_EQ(frame_.AllResultsGrid()->model()->rowCount(), 1);
    // Both actions report a missing file as an error instead of starting the opener, hence the
    // empty record after them.
    Click("actShowLog2");
    Click("actOpenFolder2");
    EXPECT_EQ(ui_.Errors,
              (std::vector<std::string>{"Log file doesn't exist", "Debug log file doesn't exist"}));
    EXPECT_TRUE(Opened().empty());

    // Selecting G1 first makes the jump to G2, the task of the only run in "All results", visible
    // in the details.
    frame_.SelectTasks({0});
    frame_.Pages()->setCurrentIndex(1);
    frame_.DetailPages()->setCurrentIndex(1);
    Click("actGotoTask");
    EXPECT_EQ(frame_.Pages()->currentIndex(), 0);
    EXPECT_EQ(frame_.DetailPages()->currentIndex(), 0);
    EXPECT_EQ(frame_.DetailLabel("CUSTOM_COMPANY_NUMBER")->text(), "G2");
    ASSERT_EQ(frame_.ResultsGrid()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(frame_.ResultsGrid(), 0, 2), "it broke");
}

// A run folder of the task started at the time given ("2026-12-01 060000") with a status.
void AddRun(const IScheduledTaskPtr& task, const std::string& folder, uint16_t code) {
    // The run folder is the parent of the status file path the task gives for that folder name,
    // created here since no run made it.
    fs::path run = fs::path(task->GetTaskResultFiles(folder).StatusFile).parent_path();
    fs::create_directories(run);
    TTaskStatusFile status((run / "status").string());
    // The folder name goes into the message so a test can tell which run a results row shows.
    status.Write(code, "run of " + folder);
}

// A thousand tasks stay usable: the grid is sorted by company then kind, a header sorts by its
// column with the same ties, a filter narrows the rows, "All results" shows the newest run
// first, and going to a task shows it without rebuilding the lists.
TEST_F(SchedulerFrmTest, TheTaskGridSortsFiltersAndShowsATaskWithoutRebuilding) {
    // Tasks are made out of order, B2 first, so the expected rows below prove the grid sorts them;
    // C3's run is the older, B2's the newer.
    IScheduledTaskPtr b2 = NewExportTask("B2");
    IScheduledTaskPtr a1Import = NewImportTask("A1");
    IScheduledTaskPtr a1Export = NewExportTask("A1");
    IScheduledTaskPtr c3 = NewImportTask("C3");
    AddRun(c3, "2026-12-01 060000", tsOK);
    AddRun(b2, "2026-12-02 060000", tsError);
    Configure();
    QTableView* tasks = frame_.TasksGrid();
    EXPECT_TRUE(tasks->isSortingEnabled()) << "the headers sort";
    auto rows = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < tasks->model()->rowCount(); ++row)
            shown.push_back((Cell(tasks, row, 1) + " " + Cell(tasks, row, 0)).toStdString());
        return shown;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"A1 Employee Export", "A1 Timeclock Data Import",
                                                "B2 Employee Export", "C3 Timeclock Data Import"}));
    // Sorting by name keeps company code as the tie order: the two Employee Export rows come A1
    // then B2.
    tasks->sortByColumn(Column(tasks, "Name"), Qt::AscendingOrder);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"A1 Employee Export", "B2 Employee Export",
                                        "A1 Timeclock Data Import", "C3 Timeclock Data Import"}));
    // A selected grid row is the task the details show, whatever the order.
    frame_.SelectTasks({Row("B2")});
    EXPECT_EQ(frame_.DetailLabel("CUSTOM_COMPANY_NUMBER")->text(), "B2");

    // The filter ignores case: "timeclock" matches "Timeclock Data Import" and "c3" matches "C3".
    frame_.TaskFilter()->setText("timeclock");
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"A1 Timeclock Data Import", "C3 Timeclock Data Import"}));
    frame_.TaskFilter()->setText("c3");
    EXPECT_EQ(rows(), (std::vector<std::string>{"C3 Timeclock Data Import"}));
    // Row 0 here is row 0 of the filtered grid, C3, not of the full list.
    frame_.SelectTasks({0});
    EXPECT_EQ(frame_.DetailLabel("CUSTOM_COMPANY_NUMBER")->text(), "C3");
    frame_.TaskFilter()->clear();
    EXPECT_EQ(tasks->model()->rowCount(), 4);

    QTableView* all = frame_.AllResultsGrid();
    ASSERT_EQ(all->model()->rowCount(), 2);
    const int company = Column(all, "Company code");
    // B2's run folder is dated a day after C3's, so B2 comes first.
    EXPECT_EQ(Cell(all, 0, company), "B2") << "the newest run first";
    EXPECT_EQ(Cell(all, 1, company), "C3");

    // Go to the older run's task, hidden by the filter: shown, nothing rebuilt.
    frame_.TaskFilter()->setText("B2");
    // Counting model resets on both grids checks that going to a task moves the selection without
    // rebuilding either list.
    int resets = 0;
    for (QAbstractItemModel* model : {tasks->model(), all->model()})
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Row 1 of "All results" is C3's older run, and the "B2" filter hides C3's task row.
    all->selectionModel()->setCurrentIndex(
        all->model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Click("actGotoTask");
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(frame_.DetailLabel("CUSTOM_COMPANY_NUMBER")->text(), "C3");
    // C3's row is current after the jump even though the filter hid it a moment before.
    EXPECT_EQ(Cell(tasks, tasks->selectionModel()->currentIndex().row(), 1), "C3");
    ASSERT_EQ(frame_.ResultsGrid()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(frame_.ResultsGrid(), 0, 2), "run of 2026-12-01 060000");
}

TEST_F(SchedulerFrmTest, EditingParametersRefreshesTheSummary) {
    IScheduledTaskPtr task = NewExportTask("E1");
    Configure();
    EXPECT_EQ(frame_.SummaryMemo()->toPlainText(), "Summary of Employee Export v1");
    Click("actEditParams");
    EXPECT_EQ(edited_, (std::vector<std::string>{task->GUID()}));
    // The edit callback raised the version to 2, and the summary was described again after the
    // edit.
    EXPECT_EQ(frame_.SummaryMemo()->toPlainText(), "Summary of Employee Export v2");
}

TEST_F(SchedulerFrmTest, WithoutASchedulerEverythingIsDisabledAndNewTasksAreRefused) {
    // No edit callback is passed; the throw comes from the broken crontab, and the frame keeps the
    // error text.
    EXPECT_THROW(frame_.Configure(log_.Logger, adapter_, nullptr, &ui_, Env(true)), EqzException);
    EXPECT_FALSE(frame_.InitError().empty());
    for (const char* action : {"actRefresh", "actSchedule", "actEnableAll", "actEditParams",
                               "actShowLog", "actShowLog2"})
        EXPECT_FALSE(Enabled(action)) << action;
    IScheduledTaskPtr task = NewExportTask("X1");
    // AddTask must throw; the message repeats InitError after a fixed prefix so the user sees why
    // no scheduler is available.
    try {
        frame_.AddTask(task);
        FAIL() << "a task was added without a scheduler";
    } catch (const EqzException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Scheduler is not initialized because an error happened. The error was: " +
                      frame_.InitError());
    }
}

}  // namespace
