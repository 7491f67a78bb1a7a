/*
 * Implements the system scheduler on the user's crontab. One TState, shared by the scheduler and
 * every task object it hands out, holds the crontab program, the clock, the run observer and the
 * crontab as last read. A task object edits only its own copy of the item until Save, which
 * rereads the crontab, puts that item into it and installs the whole file, so other items changed
 * in between are kept. Status, exit code and run times come from the run observer, keyed by the
 * item's parameters, and are cached per task while a snapshot is held.
 */
#include "scheduler/SystemSchedulerCrontab.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "scheduler/CronExpression.h"

struct TCrontabSystemScheduler::TState {
    TCrontabProgram Program;
    IClockPtr Clock;
    ITaskRunObserverPtr Runs;
    TCrontabFile File;  // as last read or written
    // Runs by task while a snapshot is held.
    bool Snapshot = false;
    std::map<std::string, std::pair<bool, std::optional<TSystemTaskRun>>> SnapshotRuns;

    std::pair<bool, std::optional<TSystemTaskRun>> RunsOf(const std::string& taskId) {
        // Without an observer, or with empty parameters, a task is reported as not running and
        // never run.
        if (!Runs || taskId.empty()) return {false, std::nullopt};
        if (!Snapshot) return Runs->Runs(taskId);
        auto found = SnapshotRuns.find(taskId);
        // During a snapshot only the first query per task reaches the observer. Status, ExitCode
        // and MostRecentRunTime then share that result for the rest of a listing.
        if (found == SnapshotRuns.end())
            found = SnapshotRuns.emplace(taskId, Runs->Runs(taskId)).first;
        return found->second;
    }

    TCrontabFile ReadFresh() {
        // Each read replaces the cached File, so TaskNames and FindTask see the latest crontab.
        File = TCrontabFile::Parse(Program.Read());
        return File;
    }
    void Install(const TCrontabFile& file) {
        // File is updated only after Write returns, so a Write that raises leaves the cache as
        // last read.
        Program.Write(file.Render());
        File = file;
    }
};

namespace {

using TState = TCrontabSystemScheduler::TState;

// A path the job line names: checked as a crontab value, and absolute (cron starts jobs in the
// home folder, where a relative path would name something else).
void CheckAbsolutePath(const char* what, const std::string& path) {
    // The value check runs first. An empty path passes the absolute test.
    TCrontabFile::CheckValue(what, path);
    if (!path.empty() && path[0] != '/')
        throw EqzException(Format("The %s \"%s\" is not absolute", what, path));
}

// "yyyy-mm-ddThh:nn:ss" to a date-time; 0 for anything else.
TDateTime IsoToDateTime(const std::string& text) {
    TDateParts p;
    char t = 0;
    TDateTime result;
    // sscanf returns 7 only when every field matched, and %c captures the separator. A space
    // instead of 'T' therefore gives 0, and TryEncodeDateTime rejects out-of-range fields such as
    // month 13.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &p.Year, &p.Month, &p.Day, &t,
                    &p.Hour, &p.Minute, &p.Second) != 7 ||
        t != 'T' || !TryEncodeDateTime(p, result))
        return TDateTime();
    return result;
}

class TCrontabSystemTask : public ISystemTask {
  public:
    TCrontabSystemTask(std::shared_ptr<TState> state, TCrontabItem item)
        : state_(std::move(state)), item_(std::move(item)) {}

    std::string Name() const override { return item_.Name; }
    std::string ApplicationName() const override { return item_.ApplicationName; }
    void SetApplicationName(const std::string& path) override {
        // The check comes before the assignment, so an invalid path leaves the item unchanged.
        CheckAbsolutePath("program path", path);
        item_.ApplicationName = path;
    }
    std::string Parameters() const override { return item_.Parameters; }
    void SetParameters(const std::string& parameters) override {
        TCrontabFile::CheckValue("parameter", parameters);
        item_.Parameters = parameters;
    }
    std::string Comment() const override { return item_.Comment; }
    void SetComment(const std::string& comment) override { item_.Comment = comment; }
    std::string OutputFile() const override { return item_.OutputFile; }
    void SetOutputFile(const std::string& path) override {
        CheckAbsolutePath("output file", path);
        item_.OutputFile = path;
    }
    std::vector<std::string> Environment() const override { return item_.Environment; }
    void SetEnvironment(const std::vector<std::string>& entries) override {
        // Every entry is checked before the list is replaced, so one bad entry keeps the old list
        // whole.
        for (const std::string& entry : entries) {
            TCrontabFile::CheckValue("environment value", entry);
            if (!TCrontabFile::IsEnvironmentEntry(entry))
                throw EqzException(Format("\"%s\" is not an environment value", entry));
        }
        item_.Environment = entries;
    }

    bool Disabled() const override { return item_.Disabled; }
    void SetDisabled(bool disabled) override {
        // Only a change from disabled to enabled stamps the time, because starts that fell due
        // while the item was disabled were never expected.
        if (item_.Disabled && !disabled) MarkScheduleSet();
        item_.Disabled = disabled;
    }
    bool RunOnlyIfLoggedOn() const override { return item_.RunOnlyIfLoggedOn; }
    void SetRunOnlyIfLoggedOn(bool value) override { item_.RunOnlyIfLoggedOn = value; }

    void SetAccountInformation(const std::string& account, const std::string& password) override {
        // A crontab job runs as its owner. An empty account means the owner, and any other account
        // is refused.
        std::string user = CurrentUserName();
        std::string wanted = Trim(account);
        if (!wanted.empty() && wanted != user)
            throw EqzException(Format(
                "A task in the crontab runs as its owner: %s cannot run as \"%s\"", user, wanted));
        item_.AccountName = user;
        // Only whether a password was given is kept; the password itself is dropped.
        item_.RunOnlyIfLoggedOn = password.empty();
    }
    std::string AccountName() const override { return item_.AccountName; }
    std::string Creator() const override { return item_.Creator; }

    std::string Schedule() const override { return item_.Schedule; }
    void SetSchedule(const std::string& cronExpression) override {
        // The schedule is stored in the form TCronExpression::Text gives, and ScheduleSet is
        // stamped only when that form differs from the stored schedule.
        std::string text = Trim(cronExpression);
        if (!text.empty()) {
            TCrontabFile::CheckValue("schedule", text);
            text = TCronExpression::Parse(text).Text();
        }
        if (text != item_.Schedule) MarkScheduleSet();
        item_.Schedule = text;
    }
    TDateTime ScheduleSetTime() const override { return IsoToDateTime(item_.ScheduleSet); }

    TSystemTaskStatus Status() const override {
        // Precedence: Running, then Disabled, NotScheduled, NoMoreRuns, HasNotRun, and finally
        // Ready.
        if (state_->RunsOf(item_.Parameters).first) return TSystemTaskStatus::Running;
        if (item_.Disabled) return TSystemTaskStatus::Disabled;
        if (item_.Schedule.empty()) return TSystemTaskStatus::NotScheduled;
        // A reboot schedule has no next time but still runs, so it never counts as NoMoreRuns.
        if (!TCronExpression::Parse(item_.Schedule).AtReboot() && NextRunTime().IsZero())
            return TSystemTaskStatus::NoMoreRuns;
        if (!LastRun()) return TSystemTaskStatus::HasNotRun;
        return TSystemTaskStatus::Ready;
    }
    int ExitCode() const override {
        auto run = LastRun();
        return run ? run->ExitCode : 0;
    }
    TDateTime MostRecentRunTime() const override {
        auto run = LastRun();
        return run ? run->Started : TDateTime();
    }
    TDateTime NextRunTime() const override {
        // A disabled or unscheduled item reports 0.
        if (item_.Disabled || item_.Schedule.empty()) return TDateTime();
        auto next = TCronExpression::Parse(item_.Schedule).NextAfter(state_->Clock->Now());
        return next ? *next : TDateTime();
    }

    void Run() override {
        if (item_.ApplicationName.empty())
            throw EqzException(Format("The task %s has no program to start", item_.Name));
        // The parameters are passed as one argument and are not split on spaces.
        std::vector<std::string> args{item_.ApplicationName};
        if (!item_.Parameters.empty()) args.push_back(item_.Parameters);
        StartDetachedProgram(args, item_.OutputFile);
    }
    void Save() override {
        // The job line length is checked before the crontab is read, so a line that is too long
        // fails before anything is written.
        if (!item_.Schedule.empty()) TCrontabFile::CheckJobLineLength(item_);
        // Save rereads instead of using the cached File, so changes made by others since loading
        // are kept.
        TCrontabFile file = state_->ReadFresh();
        file.Put(item_);
        state_->Install(file);
    }
    void Reload() override {
        TCrontabFile file = state_->ReadFresh();
        const TCrontabItem* found = file.Find(item_.Name);
        if (found == nullptr)
            throw EqzException(Format("The task %s no longer exists in the crontab", item_.Name));
        // Reload replaces any unsaved local edits.
        item_ = *found;
    }

  private:
    // Stored as ISO text of the clock's time, which ScheduleSetTime parses back with
    // IsoToDateTime.
    void MarkScheduleSet() { item_.ScheduleSet = FormatDateTimeIso(state_->Clock->Now()); }
    std::optional<TSystemTaskRun> LastRun() const {
        return state_->RunsOf(item_.Parameters).second;
    }

    std::shared_ptr<TState> state_;
    TCrontabItem item_;
};

}  // namespace

// The clock falls back to the system clock, and Reload runs last so TaskNames and FindTask work
// right away.
TCrontabSystemScheduler::TCrontabSystemScheduler(TCrontabSchedulerOptions options)
    : state_(std::make_shared<TState>(TState{TCrontabProgram(options.CrontabProgram),
                                             options.Clock ? options.Clock : SystemClock(),
                                             options.Runs,
                                             TCrontabFile(),
                                             false,
                                             {}})) {
    Reload();
}

bool TCrontabSystemScheduler::ServiceRunning() const {
    std::error_code ec;
    // The error_code form means an unreadable /proc ends the loop and gives false instead of
    // raising.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::string pid = entry.path().filename().string();
        // Only all-digit entries of /proc are processes.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The process's comm name must match one of these names exactly.
        if (name == "cron" || name == "crond" || name == "cronie" || name == "fcron" ||
            name == "dcron")
            return true;
    }
    return false;
}

void TCrontabSystemScheduler::BeginSnapshot() {
    // The cache is cleared on both begin and end, so results from an earlier snapshot are never
    // reused.
    state_->Snapshot = true;
    state_->SnapshotRuns.clear();
}

void TCrontabSystemScheduler::EndSnapshot() {
    state_->Snapshot = false;
    state_->SnapshotRuns.clear();
}

void TCrontabSystemScheduler::Reload() {
    state_->ReadFresh();
}

std::vector<std::string> TCrontabSystemScheduler::TaskNames() const {
    // Names come from the crontab as last read or written; call Reload for a fresh list.
    return state_->File.ItemNames();
}

ISystemTaskPtr TCrontabSystemScheduler::FindTask(const std::string& name) const {
    const TCrontabItem* item = state_->File.Find(name);
    if (item == nullptr) return nullptr;
    // The task object gets its own copy of the item and shares the state.
    return std::make_shared<TCrontabSystemTask>(state_, *item);
}

ISystemTaskPtr TCrontabSystemScheduler::AddTask(const std::string& name) {
    TCrontabFile::CheckValue("task name", name);
    if (Trim(name).empty()) throw EqzException("A task needs a name");
    // The crontab is reread so a name taken since the last read is seen. Nothing is written until
    // the task's Save.
    if (state_->ReadFresh().Find(name) != nullptr)
        throw EqzException(Format("A task named %s already exists", name));
    TCrontabItem item;
    item.Name = name;
    // A new item runs as the current user, who is also its creator.
    item.AccountName = CurrentUserName();
    item.Creator = item.AccountName;
    return std::make_shared<TCrontabSystemTask>(state_, item);
}

void TCrontabSystemScheduler::RemoveTask(const std::string& name) {
    TCrontabFile file = state_->ReadFresh();
    // When there is no such item the method raises before installing, so the crontab is left
    // unchanged.
    if (!file.Remove(name)) throw EqzException(Format("The task %s does not exist", name));
    state_->Install(file);
}
