/*
 * Links the application's task store to the system scheduler's work items. Helpers find the
 * program path and environment a cron job must get, and recover the task identifier a work item
 * starts. TScheduler keeps task rows and run rows built from the store, matched to work items by a
 * name built from GUID and company code, with current_ selecting one row. Operations on the
 * current task reload the table, find or recreate its work item, set the job values and save. Work
 * items whose task folder is gone but whose output file points into this store are kept as
 * orphans.
 */
#include "scheduler/SystemSchedulerTasks.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/Guid.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "scheduler/CronExpression.h"
#include "scheduler/SystemSchedulerCrontab.h"
#include "scheduler/SystemSchedulerRuns.h"
#include "scheduler/TaskJobLog.h"

namespace {

// A scheduled start counts as missed only once cron had time to start it.
constexpr double kMissedGraceDays = 2.0 / 24.0 / 60.0;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A zero time is logged as 0 instead of being formatted as a date.
std::string DateTimeText(TDateTime value) {
    return value.IsZero() ? std::string("0") : DateToText(value);
}

}  // namespace

// Returns the program path to put into jobs: the target of /proc/self/exe, which Linux suffixes
// with " (deleted)" once the file is gone. A device and inode comparison tells whether the file
// now at that path is still the one running.
std::string RunningExecutable() {
    char path[PATH_MAX] = {};
    // One byte is held back because readlink writes no terminator; the string is built from the
    // returned length n.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) throw EqzException("Cannot tell the path of the running program");
    std::string text(path, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    struct stat onDisk {
    }, running{};
    bool same = ::stat(text.c_str(), &onDisk) == 0 && ::stat("/proc/self/exe", &running) == 0 &&
                onDisk.st_dev == running.st_dev && onDisk.st_ino == running.st_ino;
    // A failed stat also counts as a mismatch, as when the suffixed name does not exist on disk.
    if (!same) {
        if (EndsWith(text, deleted)) text.resize(text.size() - deleted.size());
        // Replaced by a new build or an upgrade: the new program at that path is the one to
        // start; removed: there is nothing a job could start.
        if (::access(text.c_str(), X_OK) != 0)
            throw EqzException(Format(
                "The running program %s was removed; start the installed program again", text));
    }
    return text;
}

// Collects NAME=value pairs so that a cron-started run sees the same configuration as this
// process. Each variable is added only when it carries something cron would not supply by itself.
std::vector<std::string> TaskJobEnvironment() {
    std::vector<std::string> entries;
    auto value = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v != nullptr ? v : "");
    };
    std::string home = value("HOME");
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit; a 16384-byte buffer is then used for
    // getpwuid_r.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    std::string accountHome;
    // If the lookup fails, accountHome stays empty, so any HOME that is set is passed on.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        accountHome = found->pw_dir;
    if (!home.empty() && home != accountHome) entries.push_back("HOME=" + home);
    // The folders the program reads only when absolute; the same as cron's default left out.
    std::string base = home.empty() ? accountHome : home;
    for (auto [name, standard] :
         {std::pair<const char*, std::string>{"XDG_CONFIG_HOME", base + "/.config"},
          {"XDG_DATA_HOME", base + "/.local/share"}}) {
        std::string v = value(name);
        if (!v.empty() && v[0] == '/' && v != standard)
            entries.push_back(std::string(name) + "=" + v);
    }
    // These are passed whenever they are set, whatever their value.
    for (const char* name : {"VELMORA_CONFIG_FILE", "VELMORA_REDIRECTION_FILE", "TMPDIR"}) {
        std::string v = value(name);
        if (!v.empty()) entries.push_back(std::string(name) + "=" + v);
    }
    // A redirection file found in the folder this program was started from: the job starts
    // in the home folder and would look for the tasks elsewhere.
    if (value("VELMORA_REDIRECTION_FILE").empty()) {
        std::string red = StartFolderRedirectionFile(
            (std::filesystem::path(ExecutablePath()).parent_path() / "velmora-tw-import").string());
        if (!red.empty()) entries.push_back("VELMORA_REDIRECTION_FILE=" + red);
    }
    return entries;
}

// Uses the parameters when they are a braced GUID. Otherwise it uses the 38 characters just before
// a trailing .job in the name, the length of a braced GUID. Both are upper-cased; anything else
// gives an empty string, which callers treat as belonging to no task.
std::string WorkItemTaskId(const ISystemTask& item) {
    std::string parameters = Trim(item.Parameters());
    if (IsBracedGuid(parameters)) return UpperCase(parameters);
    std::string name = item.Name();
    const std::string suffix = ".job";
    // The size check keeps substr from starting before the first character of the name.
    if (EndsWith(name, suffix) && name.size() >= suffix.size() + 38) {
        std::string guid = name.substr(name.size() - suffix.size() - 38, 38);
        if (IsBracedGuid(guid)) return UpperCase(guid);
    }
    return {};
}

std::string DefaultCrontabProgram() {
    const char* program = std::getenv("VELMORA_CRONTAB_PROGRAM");
    // An empty variable counts as unset.
    return program != nullptr && *program != '\0' ? program : "crontab";
}

// Gives the crontab scheduler the store's clock and a run observer over the same store, so
// next-run and last-run answers agree with the task folders.
ISystemSchedulerPtr CreateDefaultSystemScheduler(const TTaskStore& store,
                                                 const std::string& crontabProgram) {
    TCrontabSchedulerOptions options;
    options.CrontabProgram = crontabProgram;
    options.Clock = store.Clock();
    options.Runs = std::make_shared<TTaskStoreRunObserver>(store);
    return std::make_shared<TCrontabSystemScheduler>(options);
}

// Unset options are filled from the application constants, the running executable and the current
// environment, and then the first listing is built. Any failure is logged and passed on to the
// caller.
TScheduler::TScheduler(ITaskAdapterPtr adapter, ICommonLoggerPtr logger, TTaskStore store,
                       ISystemSchedulerPtr system, TSchedulerOptions options)
    : adapter_(std::move(adapter)),
      logger_(std::move(logger)),
      store_(std::move(store)),
      system_(std::move(system)),
      options_(std::move(options)) {
    TLogBlockScope block(*logger_, "Initializing scheduler");
    try {
        if (options_.ApplicationTitle.empty()) options_.ApplicationTitle = AppConstants().Title;
        if (options_.ExecutableName.empty())
            options_.ExecutableName = AppConstants().ExecutableName;
        if (options_.ApplicationPath.empty()) options_.ApplicationPath = RunningExecutable();
        // Once set here, SetJobValues uses this captured environment instead of reading the
        // process environment again.
        if (!options_.Environment) options_.Environment = TaskJobEnvironment();
        // cron cannot be started by a user; scheduled runs wait until it is.
        if (!system_->ServiceRunning())
            logger_->LogWarning("The cron service is not running: scheduled tasks will not start");
        Refresh();
    } catch (...) {
        logger_->PassthroughException();
    }
}

std::string TScheduler::TaskName(const std::string& guid, const std::string& companyCode) const {
    return TaskNameByGUID(options_.ExecutableName, guid, companyCode);
}

std::string TScheduler::Comment(bool disabled) const {
    return Format(disabled ? "Please use \"%s\" to manage this task. Task is disabled."
                           : "Please use \"%s\" to manage this task.",
                  options_.ApplicationTitle);
}

// Rebuilds tasks_ and results_ from the store and matches each task to its work item. It then
// lists orphans and restores the previous current task by GUID, together with its folder if that
// folder is still among the task's results.
void TScheduler::Refresh() {
    TLogBlockScope block(*logger_, "Making list of tasks");
    // One look at each task's runs for the whole listing.
    struct TSnapshot {
        ISystemScheduler& System;
        // The guard's destructor ends the snapshot on every exit, including an exception passed on
        // from the block below.
        explicit TSnapshot(ISystemScheduler& system) : System(system) { System.BeginSnapshot(); }
        ~TSnapshot() { System.EndSnapshot(); }
    } snapshot(*system_);
    {
        TLogBlockScope enumerating(*logger_, "Enumerating system scheduler's tasks");
        // A failure here passes on before anything is cleared, so tasks_ and results_ keep the
        // previous listing.
        try {
            system_->Reload();
            for (const std::string& name : system_->TaskNames())
                LogSysTask(system_->FindTask(name));
        } catch (...) {
            logger_->PassthroughException();
        }
    }
    // Saved before clearing, because current_ indexes the old list.
    std::string currentGuid = current_ >= 0 ? tasks_[current_].GUID : std::string();
    std::string currentFolder = currentFolder_;
    tasks_.clear();
    results_.clear();
    current_ = -1;
    for (const std::string& guid : store_.GetTaskGUIDs(*logger_)) {
        TLogBlockScope adding(*logger_, "Adding task to list");
        logger_->LogContextItem("Internal task ID", guid);
        try {
            IScheduledTaskPtr task = store_.LoadTask(guid);
            logger_->LogDebug("App task dump", task->Dump());
            AddTaskToDS(task);
            std::string code = task->Company().CustomCompanyNumber;
            // Looked up under the company-coded name first, then the plain name. With neither,
            // ENABLED keeps the value AddTaskToDS gave it and the schedule columns stay empty.
            ISystemTaskPtr sys = TryFindSysTaskByGUID(task->GUID(), code);
            if (!sys) sys = TryFindSysTaskByGUID(task->GUID(), "");
            if (sys) tasks_.back().ENABLED = !sys->Disabled();
            SetScheduleState(tasks_.back(), sys);
        } catch (...) {
            // StopException does not pass the exception on, so one unreadable task leaves the
            // others listed.
            logger_->StopException();
        }
    }
    FindOrphans();
    // Starts on the first row; LocateTask then moves to the previous task if it survived.
    current_ = tasks_.empty() ? -1 : 0;
    currentFolder_.clear();
    if (!currentGuid.empty()) LocateTask(currentGuid);
    // The folder comes back only if a result row of the now-current task still has it.
    for (const auto& row : Results())
        if (row.FOLDER == currentFolder) currentFolder_ = currentFolder;
}

std::string TScheduler::Describe(const IScheduledTaskPtr& task) {
    std::string text;
    adapter_->Describe(logger_, task, text);
    return text;
}

// Appends one task row and its run rows. The last result (newest, given start-time order) fills
// the last-run columns, unless the job log holds a start without a run folder, which then takes
// its place.
void TScheduler::AddTaskToDS(const IScheduledTaskPtr& task) {
    TSchedulerTaskRow row;
    row.GUID = task->GUID();
    row.NAME = task->UserFriendlyName();
    row.KIND = task->Name();
    TVelCompanyDef company = task->Company();
    row.CUSTOM_COMPANY_NUMBER = company.CustomCompanyNumber;
    row.COMPANY_NAME = company.Name;
    row.CUSTOM_CLIENT_NUMBER = company.CustomClientNumber;
    row.CLIENT_NAME = company.ClientName;
    // A task whose description cannot be made (its service is out of reach) is still listed.
    try {
        row.SUMMARY = Describe(task);
    } catch (const EqzException& e) {
        row.SUMMARY = "The description is not available: " + e.Message();
        logger_->StopException();
    }
    std::vector<TSchedulerResultRow> runs;
    TScheduledTaskResults results = task->GetTaskResults();  // by start time
    for (const TScheduledTaskResult& result : results)
        runs.push_back({row.GUID, result.Folder, result.Started, StatusToString(result.Status.Code),
                        result.Status.Text, row.NAME, row.CUSTOM_COMPANY_NUMBER, row.COMPANY_NAME,
                        row.CUSTOM_CLIENT_NUMBER, row.CLIENT_NAME});
    if (!results.empty()) {
        row.LAST_RUN_TIME = results.back().Started;
        row.LAST_RUN_STATUS = StatusToString(results.back().Status.Code);
        // Where it stands in the queue, so a morning's waiting runs can be told apart.
        if (results.back().Status.Code == tsWaiting && !results.back().Status.Text.empty())
            row.LAST_RUN_STATUS += " (" + results.back().Status.Text + ")";
    }
    // A start that never reached its run folder shows with the reason the job log holds.
    auto failed =
        StartWithoutRun(ReadJobLog(TaskJobLogFile(store_.TaskDirByGUID(row.GUID))), results);
    if (failed) {
        row.LAST_RUN_TIME = failed->Started;
        row.LAST_RUN_STATUS = "Did not start: " + StartFailureReason(*failed);
    }
    tasks_.push_back(row);
    // Run rows of all tasks share results_; Results() filters them by the current GUID.
    results_.insert(results_.end(), runs.begin(), runs.end());
}

// Out-of-range indices select no task. Moving to another task drops the folder selection, while
// reselecting the same task keeps it.
void TScheduler::SetCurrentTaskIndex(int index) {
    int wanted = index >= 0 && index < static_cast<int>(tasks_.size()) ? index : -1;
    if (wanted != current_) currentFolder_.clear();
    current_ = wanted;
}

bool TScheduler::LocateTask(const std::string& guid) {
    for (size_t i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i].GUID == guid) {
            SetCurrentTaskIndex(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

std::vector<TSchedulerResultRow> TScheduler::Results() const {
    std::vector<TSchedulerResultRow> rows;
    if (current_ < 0) return rows;
    for (const auto& row : results_)
        if (row.GUID == tasks_[current_].GUID) rows.push_back(row);
    return rows;
}

std::vector<TSchedulerResultRow> TScheduler::AllResults() const {
    // stable_sort keeps rows with equal WHEN in the order the tasks were added.
    std::vector<TSchedulerResultRow> rows = results_;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.WHEN < b.WHEN; });
    return rows;
}

TSchedulerTaskRow& TScheduler::CurrentRow() {
    if (current_ < 0) throw EqzException("There is no current task");
    return tasks_[current_];
}

// The new row becomes current; its enabled flag and schedule state come from the newly created
// work item.
void TScheduler::AddTask(const IScheduledTaskPtr& task) {
    AddTaskToDS(task);
    current_ = static_cast<int>(tasks_.size()) - 1;
    currentFolder_.clear();
    ISystemTaskPtr sys = AddTaskToSysScheduler(task->GUID(), task->Company().CustomCompanyNumber);
    tasks_.back().ENABLED = !sys->Disabled();
    SetScheduleState(tasks_.back(), sys);
}

// The GUID is stored as the parameter so that WorkItemTaskId can recover it later. Reload after
// Save reads back what was stored before it is logged.
ISystemTaskPtr TScheduler::AddTaskToSysScheduler(const std::string& guid,
                                                 const std::string& companyCode) {
    TLogBlockScope block(*logger_, "Adding new task to system scheduler");
    try {
        if (!IsBracedGuid(guid))
            throw EqzException(Format("\"%s\" is not a task identifier", guid));
        ISystemTaskPtr sys = system_->AddTask(TaskName(guid, companyCode));
        sys->SetParameters(guid);
        SetJobValues(sys, guid);
        sys->SetComment(Comment(false));
        sys->SetRunOnlyIfLoggedOn(true);
        sys->SetAccountInformation(CurrentUserName(), "");
        sys->Save();
        sys->Reload();
        LogSysTask(sys);
        return sys;
    } catch (...) {
        logger_->PassthroughException();
    }
    return nullptr;  // not reached: the exception is passed on
}

ISystemTaskPtr TScheduler::TryFindSysTaskByGUID(const std::string& guid,
                                                const std::string& companyCode) {
    TLogBlockScope block(*logger_, "Looking up system task by internal id");
    try {
        std::string name = TaskName(guid, companyCode);
        logger_->LogContextItem("guid", guid);
        logger_->LogContextItem("task name", name);
        // Names compare ignoring case.
        if (ISystemTaskPtr sys = system_->FindTask(name)) {
            logger_->LogDebug("Found.");
            LogSysTask(sys);
            return sys;
        }
        logger_->LogDebug("Not found");
        return nullptr;
    } catch (...) {
        logger_->PassthroughException();
    }
    return nullptr;  // not reached: the exception is passed on
}

// The plain name is tried before the company-coded one, the reverse of Refresh's order; a newly
// created item always carries the company code.
ISystemTaskPtr TScheduler::FindOrCreateSysTaskByGUID(const std::string& guid,
                                                     const std::string& companyCode) {
    ISystemTaskPtr sys = TryFindSysTaskByGUID(guid, "");
    if (!sys) sys = TryFindSysTaskByGUID(guid, companyCode);
    if (!sys) {
        logger_->LogWarningFmt("Cannot find system task with name %s. Creating new one.",
                               TaskName(guid, companyCode));
        sys = AddTaskToSysScheduler(guid, companyCode);
    }
    return sys;
}

// Each operation on the current task comes through here. The table is read again so that edits
// made in the meantime are seen, and a missing item is recreated.
ISystemTaskPtr TScheduler::CurrentSysTask() {
    TSchedulerTaskRow& row = CurrentRow();
    system_->Reload();
    ISystemTaskPtr sys = FindOrCreateSysTaskByGUID(row.GUID, row.CUSTOM_COMPANY_NUMBER);
    // An item written by an older program, or with other folders, starts this program as
    // it is now whenever it is saved next.
    SetJobValues(sys, row.GUID);
    row.ENABLED = !sys->Disabled();
    return sys;
}

void TScheduler::SetJobValues(const ISystemTaskPtr& sys, const std::string& guid) {
    sys->SetApplicationName(options_.ApplicationPath);
    sys->SetOutputFile(TaskJobLogFile(store_.TaskDirByGUID(guid)));
    // Uses the options' environment when present, otherwise reads the process environment afresh.
    sys->SetEnvironment(options_.Environment ? *options_.Environment : TaskJobEnvironment());
}

// With no item, all columns are cleared. A disabled item shows its schedule but no next run or
// state, and an empty schedule is Not scheduled. Otherwise the state is Missed when the first due
// time after the latest known start is more than two minutes past.
void TScheduler::SetScheduleState(TSchedulerTaskRow& row, const ISystemTaskPtr& sys) {
    row.SCHEDULE.clear();
    row.NEXT_RUN_TIME = TDateTime();
    row.SCHEDULE_STATE.clear();
    if (!sys) return;
    row.SCHEDULE_SET = sys->ScheduleSetTime();
    row.SCHEDULE = sys->Schedule();  // shown for a disabled item too: what enabling restores
    if (sys->Disabled()) return;
    if (row.SCHEDULE.empty()) {
        row.SCHEDULE_STATE = "Not scheduled";
        return;
    }
    row.NEXT_RUN_TIME = sys->NextRunTime();
    TCronExpression expression = TCronExpression::Parse(row.SCHEDULE);
    // @reboot entries and running tasks are never marked missed.
    if (expression.AtReboot() || sys->Status() == TSystemTaskStatus::Running) return;
    // Since the last start (a run, or a start the job log recorded), or since the task was
    // made; a start due since then that left no trace was missed.
    TDateTime since = row.LAST_RUN_TIME;
    auto log = ReadJobLog(TaskJobLogFile(store_.TaskDirByGUID(row.GUID)), 1);
    if (!log.empty() && log.back().Started > since) since = log.back().Started;
    // Nothing was expected to start it before its schedule was set (or it was enabled).
    if (row.SCHEDULE_SET > since) since = row.SCHEDULE_SET;
    // With no run, log entry or schedule time, the modification time of immutable.ini in the task
    // folder is used as the creation time; without that file no state is set.
    if (since.IsZero()) {
        struct stat made {};
        std::string immutable = store_.TaskDirByGUID(row.GUID) + "/immutable.ini";
        if (::stat(immutable.c_str(), &made) != 0) return;
        since = FromTimeT(made.st_mtime);
    }
    // Example: an hourly schedule on the hour, since 09:10, is due at 10:00; at 10:01 nothing is
    // set, and at 10:03 the state is Missed.
    auto due = expression.NextAfter(since);
    if (due && due->Value + kMissedGraceDays < store_.Clock()->Now().Value)
        row.SCHEDULE_STATE = "Missed";
}

// An item is an orphan when it names a task identifier with no folder and its output file belongs
// to this store. A failure is logged and keeps the orphans found up to that point.
void TScheduler::FindOrphans() {
    orphans_.clear();
    try {
        for (const std::string& name : system_->TaskNames()) {
            ISystemTaskPtr sys = system_->FindTask(name);
            if (!sys) continue;
            std::string guid = WorkItemTaskId(*sys);
            if (guid.empty() || store_.TaskExists(guid)) continue;
            if (!OwnedHere(*sys, guid)) continue;
            orphans_.push_back({name, guid, sys->Schedule(), sys->Disabled()});
        }
    } catch (...) {
        logger_->StopException();
    }
}

// An empty output file counts as belonging here.
bool TScheduler::OwnedHere(const ISystemTask& item, const std::string& guid) const {
    // An item whose job log lies in another tasks folder belongs to another setup.
    std::string output = item.OutputFile();
    return output.empty() || output == TaskJobLogFile(store_.TaskDirByGUID(guid));
}

// Reads the table again and checks again, so an item whose task folder has come back is refused.
void TScheduler::RemoveOrphan(const std::string& name) {
    system_->Reload();
    ISystemTaskPtr sys = system_->FindTask(name);
    if (!sys) throw EqzException(Format("The task %s does not exist", name));
    std::string guid = WorkItemTaskId(*sys);
    if (!guid.empty() && store_.TaskExists(guid))
        throw EqzException(Format("The folder of task %s exists; delete the task instead", guid));
    system_->RemoveTask(sys->Name());
    // Orphan names match ignoring case.
    std::erase_if(orphans_, [&](const auto& o) { return SameText(o.Name, name); });
}

// The editor receives the current schedule and returns true to save it. A blank schedule skips the
// checks and is saved as given, untrimmed.
void TScheduler::ShowScheduleForCurrentTask(const TScheduleEditor& editor) {
    TLogBlockScope block(*logger_, "Showing schedule dialog");
    try {
        ISystemTaskPtr sys = CurrentSysTask();
        std::string schedule = sys->Schedule();
        if (editor && editor(schedule)) {
            if (!Trim(schedule).empty()) CheckSchedulable(*sys, Trim(schedule));
            sys->SetSchedule(schedule);
            logger_->LogDebug("Saved");
            sys->Save();
            SetScheduleState(CurrentRow(), sys);
        } else {
            logger_->LogDebug("Not saved");
        }
    } catch (...) {
        logger_->PassthroughException();
    }
}

// Refuses a schedule when the job's program cannot be run, telling a missing file from one that is
// not executable. It also refuses one with no start after now; @reboot passes, having no time.
void TScheduler::CheckSchedulable(const ISystemTask& sys, const std::string& schedule) const {
    // cron would start nothing, every time, and say so only in the job log.
    std::string program = sys.ApplicationName();
    if (::access(program.c_str(), X_OK) != 0)
        throw EqzException(
            Format("The program %s that the schedule would start %s", program,
                   ::access(program.c_str(), F_OK) != 0 ? "does not exist" : "cannot be executed"));
    TCronExpression expression = TCronExpression::Parse(schedule);
    if (!expression.AtReboot() && !expression.NextAfter(store_.Clock()->Now()))
        throw EqzException(Format("The schedule \"%s\" never starts the task", schedule));
}

void TScheduler::RunCurrentTask() {
    CurrentSysTask()->Run();
}

bool TScheduler::CurrentTaskIsRunning() {
    return CurrentSysTask()->Status() == TSystemTaskStatus::Running;
}

// The schedule itself is kept, so enabling again restores it; the comment text follows the state.
void TScheduler::EnableCurrentTask(bool enable) {
    ISystemTaskPtr sys = CurrentSysTask();
    sys->SetDisabled(!enable);
    sys->SetComment(Comment(!enable));
    sys->Save();
    CurrentRow().ENABLED = enable;
    SetScheduleState(CurrentRow(), sys);
}

std::string TScheduler::CurrentTaskAccount() {
    return CurrentSysTask()->AccountName();
}

void TScheduler::CurrentTaskSetAccountInfo(const std::string& account,
                                           const std::string& password) {
    ISystemTaskPtr sys = CurrentSysTask();
    // An empty password makes the item run only while the user is logged on.
    sys->SetRunOnlyIfLoggedOn(password.empty());
    sys->SetAccountInformation(account, password);
    sys->Save();
}

// If store_.DeleteTask throws, the rows stay listed. Otherwise the row at current_ goes and the
// selection stays at the same index, clamped to the new end.
void TScheduler::DeleteCurrentTask() {
    logger_->LogDebug("Delete Current Task!");
    TSchedulerTaskRow row = CurrentRow();
    // Held against runs first: a running task is refused before its schedule is touched.
    store_.DeleteTask(row.GUID, [&] {
        logger_->LogDebug("Remove task from system scheduler!");
        RemoveWorkItemsOf(row.GUID);
    });
    std::erase_if(results_, [&](const auto& r) { return r.GUID == row.GUID; });
    tasks_.erase(tasks_.begin() + current_);
    // Example: with three rows, deleting index 2 selects index 1, and deleting index 0 selects the
    // former row 1, now at 0.
    current_ = tasks_.empty() ? -1 : std::min(current_, static_cast<int>(tasks_.size()) - 1);
    currentFolder_.clear();
}

// A task not in the listing is still deleted from the store, and its work items are removed.
void TScheduler::DeleteTask(const std::string& guid) {
    if (LocateTask(guid)) {
        DeleteCurrentTask();
        return;
    }
    store_.DeleteTask(guid, [&] { RemoveWorkItemsOf(guid); });
}

// Returns how many items were removed; identifiers compare ignoring case.
int TScheduler::RemoveWorkItemsOf(const std::string& guid) {
    // Named with the company code or without it (or after a code that changed since): every
    // item of this setup that starts the task goes; another setup's item for the same
    // identifier is that setup's.
    system_->Reload();
    int removed = 0;
    for (const std::string& name : system_->TaskNames()) {
        ISystemTaskPtr sys = system_->FindTask(name);
        if (sys && SameText(WorkItemTaskId(*sys), guid) && OwnedHere(*sys, guid)) {
            system_->RemoveTask(name);
            ++removed;
        }
    }
    std::erase_if(orphans_, [&](const auto& o) { return SameText(o.GUID, guid); });
    return removed;
}

// Only the summary is refreshed; the task must already be listed, which the assertion checks.
void TScheduler::TaskParametersEdited(const IScheduledTaskPtr& task) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(),
                           [&](const auto& row) { return row.GUID == task->GUID(); });
    QZ_ASSERT("scheduler", it != tasks_.end());
    it->SUMMARY = Describe(task);
}

// Properties are read one by one; the first failure ends logging for this item and is not passed
// on, so callers continue.
void TScheduler::LogSysTask(const ISystemTaskPtr& task) {
    TLogBlockScope block(*logger_, "Logging system task");
    try {
        logger_->LogDebug("TaskName: " + task->Name());
        logger_->LogDebug("AccountName: " + task->AccountName());
        logger_->LogDebug("Creator: " + task->Creator());
        logger_->LogDebug("ExitCode: " + std::to_string(task->ExitCode()));
        logger_->LogDebug("Status: " + SystemTaskStatusName(task->Status()));
        logger_->LogDebug("MostRecentRunTime: " + DateTimeText(task->MostRecentRunTime()));
        logger_->LogDebug("NextRunTime: " + DateTimeText(task->NextRunTime()));
    } catch (...) {
        logger_->StopException();
    }
}
