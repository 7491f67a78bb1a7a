#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "log/Logger.h"
#include "scheduler/ScheduledTask.h"
#include "scheduler/SystemScheduler.h"
#include "scheduler/TaskRunner.h"

// One row of the tasks table: a task folder and what its system work item says.
struct TSchedulerTaskRow {
    std::string GUID;
    std::string NAME;
    std::string KIND;  // the task kind: "TCImport" or "EEExport"
    std::string CUSTOM_COMPANY_NUMBER;
    std::string COMPANY_NAME;
    std::string CUSTOM_CLIENT_NUMBER;
    std::string CLIENT_NAME;
    std::string SUMMARY;
    TDateTime LAST_RUN_TIME;  // 0: never run
    std::string LAST_RUN_STATUS = "Never run";
    std::optional<bool> ENABLED;  // empty: no work item found
    std::string SCHEDULE;         // the cron expression (a disabled item's too); empty: none
    TDateTime NEXT_RUN_TIME;      // 0: none
    TDateTime SCHEDULE_SET;       // when the schedule was set or the task enabled; 0: unknown
    // "Missed" (the schedule should have started it since its last run and since the schedule
    // was set, and did not), "Not
    // scheduled" (enabled without a schedule) or empty.
    std::string SCHEDULE_STATE;
};

// A work item of this program whose task folder is gone: it would start a task that no
// longer exists.
struct TOrphanWorkItem {
    std::string Name;
    std::string GUID;
    std::string Schedule;
    bool Disabled = false;
};

// One run of a task, with the task's name and company taken from its tasks row.
struct TSchedulerResultRow {
    std::string GUID;
    std::string FOLDER;
    TDateTime WHEN;
    std::string STATUS;
    std::string MESSAGE;
    std::string NAME;
    std::string CUSTOM_COMPANY_NUMBER;
    std::string COMPANY_NAME;
    std::string CUSTOM_CLIENT_NUMBER;
    std::string CLIENT_NAME;
};

struct TSchedulerOptions {
    std::string ApplicationPath;   // empty: the running executable
    std::string ApplicationTitle;  // empty: the program's title
    std::string ExecutableName;    // empty: the program's executable name (for work item names)
    // NAME=value pairs a job is started with; none given: TaskJobEnvironment().
    std::optional<std::vector<std::string>> Environment;
};

// Edits a work item's schedule (a cron expression, empty for none); false when the operator
// cancels. Stands in for the system's schedule page.
using TScheduleEditor = std::function<bool(std::string& cronExpression)>;

// Keeps the task folders and the system's work items together and lists them for the
// scheduler window: the tasks with their last run and enabled state, the runs of the current
// task and the runs of all tasks.
class TScheduler {
  public:
    // Opens "Initializing scheduler" and lists the tasks; an exception is logged and passed on.
    TScheduler(ITaskAdapterPtr adapter, ICommonLoggerPtr logger, TTaskStore store,
               ISystemSchedulerPtr system, TSchedulerOptions options = {});

    void Refresh();
    // Whether the system's task service (cron) runs, so that scheduled tasks can start.
    bool ServiceRunning() const { return system_->ServiceRunning(); }

    const std::vector<TSchedulerTaskRow>& Tasks() const { return tasks_; }
    // Work items whose task folder is gone, as the last Refresh found them.
    const std::vector<TOrphanWorkItem>& Orphans() const { return orphans_; }
    // Removes an orphan's work item; refused when its task folder exists (again).
    void RemoveOrphan(const std::string& name);
    // The runs of the current task, in the order the task lists them.
    std::vector<TSchedulerResultRow> Results() const;
    // The runs of all tasks by start time.
    std::vector<TSchedulerResultRow> AllResults() const;

    // Index into Tasks(), -1 when there is none.
    int CurrentTaskIndex() const { return current_; }
    void SetCurrentTaskIndex(int index);
    bool LocateTask(const std::string& guid);
    const std::string& CurrentResultFolder() const { return currentFolder_; }
    void SetCurrentResultFolder(const std::string& folder) { currentFolder_ = folder; }

    // Adds the task's rows (the new row becomes current) and creates its work item.
    void AddTask(const IScheduledTaskPtr& task);
    // Holds the task against runs, removes its work item (named with or without the company
    // part), then its folder, then the rows. A running task is refused and keeps its work
    // item.
    void DeleteCurrentTask();
    // The same for a task by its identifier, also one that cannot be opened (not listed).
    void DeleteTask(const std::string& guid);
    // Removes every work item of this setup (its job log in this tasks folder, or none) that
    // starts the task; returns how many there were.
    int RemoveWorkItemsOf(const std::string& guid);
    // Lets the editor change the current work item's schedule and saves it when confirmed.
    // Refused (nothing saved) when the program the job starts does not exist or cannot be
    // executed, or when the schedule never fires.
    void ShowScheduleForCurrentTask(const TScheduleEditor& editor);
    void RunCurrentTask();
    bool CurrentTaskIsRunning();
    void EnableCurrentTask(bool enable);
    std::string CurrentTaskAccount();
    void CurrentTaskSetAccountInfo(const std::string& account, const std::string& password);
    // New SUMMARY for the task's row after its parameters were edited.
    void TaskParametersEdited(const IScheduledTaskPtr& task);

    // The work item's name for a task; lookups also accept the name without the company part.
    std::string TaskName(const std::string& guid, const std::string& companyCode) const;

  private:
    TSchedulerTaskRow& CurrentRow();
    void AddTaskToDS(const IScheduledTaskPtr& task);
    std::string Describe(const IScheduledTaskPtr& task);
    ISystemTaskPtr AddTaskToSysScheduler(const std::string& guid, const std::string& companyCode);
    ISystemTaskPtr TryFindSysTaskByGUID(const std::string& guid, const std::string& companyCode);
    ISystemTaskPtr FindOrCreateSysTaskByGUID(const std::string& guid,
                                             const std::string& companyCode);
    ISystemTaskPtr CurrentSysTask();
    std::string Comment(bool disabled) const;
    void LogSysTask(const ISystemTaskPtr& task);
    void SetJobValues(const ISystemTaskPtr& sys, const std::string& guid);
    void SetScheduleState(TSchedulerTaskRow& row, const ISystemTaskPtr& sys);
    void FindOrphans();
    void CheckSchedulable(const ISystemTask& sys, const std::string& schedule) const;
    // Whether a work item that starts the task belongs to this tasks folder.
    bool OwnedHere(const ISystemTask& item, const std::string& guid) const;

    ITaskAdapterPtr adapter_;
    ICommonLoggerPtr logger_;
    TTaskStore store_;
    ISystemSchedulerPtr system_;
    TSchedulerOptions options_;
    std::vector<TSchedulerTaskRow> tasks_;
    std::vector<TOrphanWorkItem> orphans_;
    std::vector<TSchedulerResultRow> results_;  // of all tasks, in task order
    int current_ = -1;
    std::string currentFolder_;
};

// The environment values that decide where the program finds its settings, tasks and
// configuration, as NAME=value, for those that differ from what cron gives a job (HOME from
// the account, nothing else).
std::vector<std::string> TaskJobEnvironment();
// The path of the running program as it is now on disk: raises when it was deleted or
// replaced since it started (a job must never name a "(deleted)" path).
std::string RunningExecutable();
// The task identifier a work item starts: its parameters when they are one, else the
// identifier its name ends with; empty when neither.
std::string WorkItemTaskId(const ISystemTask& item);

// The crontab program to use: the environment variable VELMORA_CRONTAB_PROGRAM when set,
// else "crontab".
std::string DefaultCrontabProgram();
// The system scheduler of this platform for the tasks of store: the user's crontab, with the
// run state read from the task folders.
ISystemSchedulerPtr CreateDefaultSystemScheduler(
    const TTaskStore& store, const std::string& crontabProgram = DefaultCrontabProgram());
