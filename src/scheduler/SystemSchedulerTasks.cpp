#include "scheduler/SystemSchedulerTasks.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/Guid.h"
#include "common/TextUtils.h"
#include "scheduler/SystemSchedulerCrontab.h"
#include "scheduler/SystemSchedulerRuns.h"

namespace {

std::string RunningExecutable() {
    char path[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) throw EqzException("Cannot tell the path of the running program");
    return std::string(path, static_cast<size_t>(n));
}

std::string DateTimeText(TDateTime value) {
    return value.IsZero() ? std::string("0") : DateToText(value);
}

}  // namespace

std::string DefaultCrontabProgram() {
    const char* program = std::getenv("VELMORA_CRONTAB_PROGRAM");
    return program != nullptr && *program != '\0' ? program : "crontab";
}

ISystemSchedulerPtr CreateDefaultSystemScheduler(const TTaskStore& store,
                                                 const std::string& crontabProgram) {
    TCrontabSchedulerOptions options;
    options.CrontabProgram = crontabProgram;
    options.Clock = store.Clock();
    options.Runs = std::make_shared<TTaskStoreRunObserver>(store);
    return std::make_shared<TCrontabSystemScheduler>(options);
}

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

void TScheduler::Refresh() {
    TLogBlockScope block(*logger_, "Making list of tasks");
    {
        TLogBlockScope enumerating(*logger_, "Enumerating system scheduler's tasks");
        try {
            system_->Reload();
            for (const std::string& name : system_->TaskNames())
                LogSysTask(system_->FindTask(name));
        } catch (...) {
            logger_->PassthroughException();
        }
    }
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
            ISystemTaskPtr sys = TryFindSysTaskByGUID(task->GUID(), code);
            if (!sys) sys = TryFindSysTaskByGUID(task->GUID(), "");
            if (sys) tasks_.back().ENABLED = !sys->Disabled();
        } catch (...) {
            logger_->StopException();
        }
    }
    current_ = tasks_.empty() ? -1 : 0;
    currentFolder_.clear();
    if (!currentGuid.empty()) LocateTask(currentGuid);
    for (const auto& row : Results())
        if (row.FOLDER == currentFolder) currentFolder_ = currentFolder;
}

std::string TScheduler::Describe(const IScheduledTaskPtr& task) {
    std::string text;
    adapter_->Describe(logger_, task, text);
    return text;
}

void TScheduler::AddTaskToDS(const IScheduledTaskPtr& task) {
    TSchedulerTaskRow row;
    row.GUID = task->GUID();
    row.NAME = task->UserFriendlyName();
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
        try {
            throw;
        } catch (...) {
            logger_->StopException();
        }
    }
    std::vector<TSchedulerResultRow> runs;
    const TScheduledTaskResult* newest = nullptr;
    TScheduledTaskResults results = task->GetTaskResults();
    for (const TScheduledTaskResult& result : results) {
        runs.push_back({row.GUID, result.Folder, result.Started, StatusToString(result.Status.Code),
                        result.Status.Text, row.NAME, row.CUSTOM_COMPANY_NUMBER, row.COMPANY_NAME,
                        row.CUSTOM_CLIENT_NUMBER, row.CLIENT_NAME});
        if (newest == nullptr || result.Started >= newest->Started) newest = &result;
    }
    if (newest != nullptr) {
        row.LAST_RUN_TIME = newest->Started;
        row.LAST_RUN_STATUS = StatusToString(newest->Status.Code);
    }
    tasks_.push_back(row);
    results_.insert(results_.end(), runs.begin(), runs.end());
}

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
    std::vector<TSchedulerResultRow> rows = results_;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.WHEN < b.WHEN; });
    return rows;
}

TSchedulerTaskRow& TScheduler::CurrentRow() {
    if (current_ < 0) throw EqzException("There is no current task");
    return tasks_[current_];
}

void TScheduler::AddTask(const IScheduledTaskPtr& task) {
    AddTaskToDS(task);
    current_ = static_cast<int>(tasks_.size()) - 1;
    currentFolder_.clear();
    ISystemTaskPtr sys = AddTaskToSysScheduler(task->GUID(), task->Company().CustomCompanyNumber);
    tasks_.back().ENABLED = !sys->Disabled();
}

ISystemTaskPtr TScheduler::AddTaskToSysScheduler(const std::string& guid,
                                                 const std::string& companyCode) {
    TLogBlockScope block(*logger_, "Adding new task to system scheduler");
    try {
        if (!IsBracedGuid(guid))
            throw EqzException(Format("\"%s\" is not a task identifier", guid));
        ISystemTaskPtr sys = system_->AddTask(TaskName(guid, companyCode));
        sys->SetApplicationName(options_.ApplicationPath);
        sys->SetParameters(guid);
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
        for (const std::string& candidate : system_->TaskNames()) {
            if (SameText(candidate, name)) {
                ISystemTaskPtr sys = system_->FindTask(candidate);
                logger_->LogDebug("Found.");
                LogSysTask(sys);
                return sys;
            }
        }
        logger_->LogDebug("Not found");
        return nullptr;
    } catch (...) {
        logger_->PassthroughException();
    }
    return nullptr;  // not reached: the exception is passed on
}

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

ISystemTaskPtr TScheduler::CurrentSysTask() {
    TSchedulerTaskRow& row = CurrentRow();
    system_->Reload();
    ISystemTaskPtr sys = FindOrCreateSysTaskByGUID(row.GUID, row.CUSTOM_COMPANY_NUMBER);
    row.ENABLED = !sys->Disabled();
    return sys;
}

void TScheduler::ShowScheduleForCurrentTask(const TScheduleEditor& editor) {
    TLogBlockScope block(*logger_, "Showing schedule dialog");
    try {
        ISystemTaskPtr sys = CurrentSysTask();
        std::string schedule = sys->Schedule();
        if (editor && editor(schedule)) {
            sys->SetSchedule(schedule);
            logger_->LogDebug("Saved");
            sys->Save();
        } else {
            logger_->LogDebug("Not saved");
        }
    } catch (...) {
        logger_->PassthroughException();
    }
}

void TScheduler::RunCurrentTask() {
    CurrentSysTask()->Run();
}

bool TScheduler::CurrentTaskIsRunning() {
    return CurrentSysTask()->Status() == TSystemTaskStatus::Running;
}

void TScheduler::EnableCurrentTask(bool enable) {
    ISystemTaskPtr sys = CurrentSysTask();
    sys->SetDisabled(!enable);
    sys->SetComment(Comment(!enable));
    sys->Save();
    CurrentRow().ENABLED = enable;
}

std::string TScheduler::CurrentTaskAccount() {
    return CurrentSysTask()->AccountName();
}

void TScheduler::CurrentTaskSetAccountInfo(const std::string& account,
                                           const std::string& password) {
    ISystemTaskPtr sys = CurrentSysTask();
    sys->SetRunOnlyIfLoggedOn(password.empty());
    sys->SetAccountInformation(account, password);
    sys->Save();
}

void TScheduler::DeleteCurrentTask() {
    logger_->LogDebug("Delete Current Task!");
    TSchedulerTaskRow row = CurrentRow();
    system_->Reload();
    logger_->LogDebug("Remove task from system scheduler!");
    std::string withCode = TaskName(row.GUID, row.CUSTOM_COMPANY_NUMBER);
    std::string withoutCode = TaskName(row.GUID, "");
    if (system_->FindTask(withCode))
        system_->RemoveTask(withCode);
    else if (system_->FindTask(withoutCode))
        system_->RemoveTask(withoutCode);
    store_.DeleteTask(row.GUID);
    std::erase_if(results_, [&](const auto& r) { return r.GUID == row.GUID; });
    tasks_.erase(tasks_.begin() + current_);
    current_ = tasks_.empty() ? -1 : std::min(current_, static_cast<int>(tasks_.size()) - 1);
    currentFolder_.clear();
}

void TScheduler::TaskParametersEdited(const IScheduledTaskPtr& task) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(),
                           [&](const auto& row) { return row.GUID == task->GUID(); });
    QZ_ASSERT("scheduler", it != tasks_.end());
    it->SUMMARY = Describe(task);
}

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
