#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/DateTime.h"

// The system scheduler as the task list sees it: named work items, each starting a program
// with parameters on a schedule, with a comment, an account, flags and the outcome of the
// most recent run. The implementation on this platform keeps them in the user's crontab.

enum class TSystemTaskStatus { Ready, Running, Disabled, HasNotRun, NotScheduled, NoMoreRuns };
// "Ready", "Running", "Disabled", "Has not run", "Not scheduled", "No more runs".
std::string SystemTaskStatusName(TSystemTaskStatus status);

// One work item. Setters change the object only; Save writes it to the system.
class ISystemTask {
  public:
    virtual ~ISystemTask() = default;

    virtual std::string Name() const = 0;
    virtual std::string ApplicationName() const = 0;
    virtual void SetApplicationName(const std::string& path) = 0;
    virtual std::string Parameters() const = 0;
    virtual void SetParameters(const std::string& parameters) = 0;
    virtual std::string Comment() const = 0;
    virtual void SetComment(const std::string& comment) = 0;
    // The file a run's output (and the reason a run could not start) is appended to, with
    // the start time; empty: discarded.
    virtual std::string OutputFile() const = 0;
    virtual void SetOutputFile(const std::string& path) = 0;
    // NAME=value pairs the program is started with (where it finds its settings, tasks and
    // configuration when the system starts it with another environment).
    virtual std::vector<std::string> Environment() const = 0;
    virtual void SetEnvironment(const std::vector<std::string>& entries) = 0;

    virtual bool Disabled() const = 0;
    virtual void SetDisabled(bool disabled) = 0;
    virtual bool RunOnlyIfLoggedOn() const = 0;
    virtual void SetRunOnlyIfLoggedOn(bool value) = 0;

    // The account the item runs as. With no password, run-only-if-logged-on is set; with a
    // password it is cleared (the password itself is never kept). Raises when the account
    // cannot be used.
    virtual void SetAccountInformation(const std::string& account, const std::string& password) = 0;
    virtual std::string AccountName() const = 0;
    virtual std::string Creator() const = 0;

    // The schedule as a cron expression; empty: none. Raises on an invalid expression.
    virtual std::string Schedule() const = 0;
    virtual void SetSchedule(const std::string& cronExpression) = 0;
    // When the schedule was last changed or the item enabled; 0 when not known. Starts due
    // before then were never expected.
    virtual TDateTime ScheduleSetTime() const { return TDateTime(); }

    virtual TSystemTaskStatus Status() const = 0;
    // The exit code of the most recent run; 0 when it never ran.
    virtual int ExitCode() const = 0;
    // 0 when it never ran / when nothing is scheduled.
    virtual TDateTime MostRecentRunTime() const = 0;
    virtual TDateTime NextRunTime() const = 0;

    // Starts the program with the parameters now, detached from this process.
    virtual void Run() = 0;
    virtual void Save() = 0;
    // Reads the item back from the system; raises when it no longer exists.
    virtual void Reload() = 0;
};
using ISystemTaskPtr = std::shared_ptr<ISystemTask>;

class ISystemScheduler {
  public:
    virtual ~ISystemScheduler() = default;

    // Whether the service that starts work items is running on this machine.
    virtual bool ServiceRunning() const = 0;
    // Reads the list of work items from the system again.
    virtual void Reload() = 0;
    virtual std::vector<std::string> TaskNames() const = 0;
    // Names compare ignoring case; nullptr when there is no such item.
    virtual ISystemTaskPtr FindTask(const std::string& name) const = 0;
    // A new item of that name, not yet saved; raises when the name is taken.
    virtual ISystemTaskPtr AddTask(const std::string& name) = 0;
    // Raises when there is no such item.
    virtual void RemoveTask(const std::string& name) = 0;
    // While held (a listing of every task), what the items say about runs is read once per
    // task; it is read afresh again after EndSnapshot.
    virtual void BeginSnapshot() {}
    virtual void EndSnapshot() {}
};
using ISystemSchedulerPtr = std::shared_ptr<ISystemScheduler>;

// One finished run of a task, from its run folder.
struct TSystemTaskRun {
    TDateTime Started;
    int ExitCode = 0;
};

// What the system scheduler learns about a task's runs from the task folders, by the task
// identifier (the work item's parameters).
class ITaskRunObserver {
  public:
    virtual ~ITaskRunObserver() = default;
    virtual bool IsRunning(const std::string& taskId) const = 0;
    virtual std::optional<TSystemTaskRun> MostRecentRun(const std::string& taskId) const = 0;
    // Both at once.
    virtual std::pair<bool, std::optional<TSystemTaskRun>> Runs(const std::string& taskId) const {
        return {IsRunning(taskId), MostRecentRun(taskId)};
    }
};
using ITaskRunObserverPtr = std::shared_ptr<ITaskRunObserver>;

// Work item name: the executable's name, " - Co #" and the company code when it is not
// empty, " - ", the task identifier and ".job". Control characters of the company code are
// dropped.
std::string TaskNameByGUID(const std::string& guid, const std::string& companyCode);
std::string TaskNameByGUID(const std::string& executableName, const std::string& guid,
                           const std::string& companyCode);

// The current user's account name (no password is ever used).
std::string CurrentUserName();
