#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/DateTime.h"
#include "common/Settings.h"
#include "log/Logger.h"

// A scheduled task is a folder named by its identifier under the tasks folder:
//   task.ini       the definition (General and Params stores)
//   immutable.ini  kind and company written once at creation, never read back
//   task.lock      lock file: runs hold it shared, writers and deleters need it exclusively
//   Results/R      one folder per run (status, User/Log.html, task-debug.log, To Send/*.7z)

// The four files of one run.
struct TScheduledTaskFiles {
    std::string StatusFile;
    std::string UserLogFile;
    std::string DebugLogFile;
    std::string ArchiveFile;
};

enum : uint16_t {
    tsOK = 0,
    tsWarning = 1,
    tsError = 2,
    tsSchedulerError = 3,
    tsRunning = 256,
    tsInvalid = 257,
    tsWaiting = 259,  // the run's process waits for a free run slot
    // The status file is empty and no run holds it: the run was killed before it ended.
    tsInterrupted = 258,
};

// The run is still going on: working or waiting for a run slot.
inline bool RunGoesOn(uint16_t code) {
    return code == tsRunning || code == tsWaiting;
}

struct TScheduledTaskResultStatusRec {
    uint16_t Code = tsInvalid;
    std::string Text;
};

struct TScheduledTaskResult {
    std::string Folder;
    TDateTime Started;
    TScheduledTaskResultStatusRec Status;
};
using TScheduledTaskResults = std::vector<TScheduledTaskResult>;

class IScheduledTask {
  public:
    virtual ~IScheduledTask() = default;

    virtual IqzSettingsPtr ParamSettings() = 0;
    virtual std::string Name() const = 0;
    virtual std::string UserFriendlyName() const = 0;
    virtual std::string GUID() const = 0;
    virtual TVelCompanyDef Company() const = 0;
    // Makes a new run folder (keeping at most ten runs) and returns its files.
    virtual TScheduledTaskFiles NewSession() = 0;
    // The runs by start time; two runs of one second in the order of their "(n)" suffix.
    virtual TScheduledTaskResults GetTaskResults() = 0;
    virtual TScheduledTaskFiles GetTaskResultFiles(const std::string& folder) = 0;
    // The text of task.ini, for logging.
    virtual std::string Dump() = 0;
};
using IScheduledTaskPtr = std::shared_ptr<IScheduledTask>;

// The tasks folder and the clock that names run folders.
class TTaskStore {
  public:
    explicit TTaskStore(std::string tasksDir, IClockPtr clock = SystemClock());
    // The "SchedulerData" folder of path redirection followed by "Tasks".
    static TTaskStore Default(IClockPtr clock = SystemClock());

    const std::string& TasksDir() const { return tasksDir_; }
    const IClockPtr& Clock() const { return clock_; }
    // Throws EqzException unless guid is a braced GUID; the folder name is upper-case.
    std::string TaskDirByGUID(const std::string& guid) const;

    // A new task with its definition and the parameters fillParams writes, made whole before
    // it appears in the tasks folder; on any failure nothing is left behind.
    IScheduledTaskPtr NewTask(const std::string& kind, const std::string& userFriendlyName,
                              const TVelCompanyDef& company,
                              const std::function<void(IqzSettings&)>& fillParams = nullptr) const;
    // Opens a task for reading and editing.
    IScheduledTaskPtr LoadTask(const std::string& guid) const;
    // Opens a task for a run: while the object lives the task can be neither changed nor
    // deleted by anyone (other runs of it may still open it).
    IScheduledTaskPtr OpenTaskForRun(const std::string& guid) const;
    // Deletes the task folder and everything in it; refused while the task is being run, and
    // an error when there is no such folder. whileLocked runs once the task is held against
    // runs and changes, before the folder goes (it removes the schedule, so a task is never
    // left without its folder but with its schedule); when it raises, nothing is deleted.
    void DeleteTask(const std::string& guid,
                    const std::function<void()>& whileLocked = nullptr) const;
    // Whether the task folder exists.
    bool TaskExists(const std::string& guid) const;
    // Names of the subfolders of the tasks folder (not starting with "."); failures are
    // logged and stopped.
    std::vector<std::string> GetTaskGUIDs(ICommonLogger& logger) const;
    // immutable.ini of a task as an INI store with top node General.
    IqzSettingsPtr TaskImmutableIniByGUID(const std::string& guid) const;

  private:
    IScheduledTaskPtr CreateFromGUID(const std::string& guid, bool lock) const;

    std::string tasksDir_;
    IClockPtr clock_;
};

// Reading never raises: 256 "Running" while a run holds the file, 258 "Interrupted" when it is
// empty and nobody holds it, 257 "Invalid" with a reason.
TScheduledTaskResultStatusRec ReadStatusFromFile(const std::string& path);
std::string StatusToString(uint16_t code);
// "yyyy-mm-dd-hhnnss" (any suffix ignored) to a date-time; 0 when the name is no such text.
TDateTime FolderToDateTime(const std::string& folder);
// The runs in a task folder's Results, by start time (what GetTaskResults returns), without
// opening the task; none when there is no such folder.
TScheduledTaskResults ReadTaskResults(const std::string& taskDir);
// The number n of a run folder named "R (n)"; 0 without a suffix.
int FolderNumber(const std::string& folder);
// Orders runs by start time, then by folder number (the order they were started in).
void SortByStart(TScheduledTaskResults& runs);
// The run folder name for a start time: "yyyy-mm-dd-hhnnss".
std::string DateTimeToFolder(TDateTime value);

// The status file of a running run: created and locked exclusively at once, written once at
// the end, released when the object dies (or the process does).
class TTaskStatusFile {
  public:
    // Throws EqzException naming the file when it cannot be created.
    explicit TTaskStatusFile(const std::string& path);
    ~TTaskStatusFile();
    TTaskStatusFile(const TTaskStatusFile&) = delete;
    TTaskStatusFile& operator=(const TTaskStatusFile&) = delete;

    // Writes "code\r\ntext\r\n" (line breaks inside the text become blanks) and flushes it.
    void Write(uint16_t code, const std::string& text);
    // Releases the file (and its lock) early; the destructor does the same.
    void Close();

  private:
    std::string path_;
    int fd_ = -1;
};
