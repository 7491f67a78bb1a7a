/*
 * Keeps scheduled tasks as folders under one tasks folder, each named by its uppercase braced GUID
 * and holding task.ini (General and Params sections), immutable.ini, task.lock and a Results
 * folder with one folder per run. TTaskStore creates, opens, lists and deletes task folders.
 * TScheduledTask checks a task's definition and makes its run folders. Opening a task for a run
 * takes a shared lock on task.lock, and settings writes and deletion need the exclusive lock, so a
 * task being run cannot be changed or removed. Each run keeps its status file locked through
 * TTaskStatusFile, so ReadStatusFromFile can tell a live run from a finished or dead one.
 */
#include "scheduler/ScheduledTask.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/Guid.h"
#include "common/PrivateFiles.h"
#include "common/Redirection.h"
#include "common/SettingsINI.h"
#include "common/TextUtils.h"
#include "scheduler/GuardedSettings.h"
#include "scheduler/RunSlotPolicy.h"
#include "scheduler/RunSlots.h"
#include "scheduler/TaskFileLock.h"

namespace fs = std::filesystem;

namespace {

// Open rejects any other Version in task.ini, lower or higher; CreateNew writes this one.
constexpr int64_t kTaskFormatVersion = 2;
// Nine kept plus the run about to start makes ten; runs still going are kept beyond this.
constexpr size_t kRunsKeptBeforeNewOne = 9;
// NewSession tries the bare time name, then suffixes " (1)" to " (99)": at most 100 run folders
// per clock second.
constexpr int kMaxRunFolderNumber = 99;

const char* const kTaskIni = "task.ini";
const char* const kImmutableIni = "immutable.ini";
const char* const kLockFile = "task.lock";
const char* const kResults = "Results";

std::string SystemError(int error) {
    return std::strerror(error);
}

std::string PathJoin(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

// Uses symlink_status, so a symlink to a folder is not taken as a folder; an error reads as false.
bool IsRealDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// True while a run holds the status file in this run folder.
bool RunIsGoing(const fs::path& runFolder) {
    // ReadStatusFromFile reports tsRunning only while another open file holds the status lock, so
    // the folder of a run that died reads as not going and may be removed.
    return ReadStatusFromFile((runFolder / "status").string()).Code == tsRunning;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EqzException(SystemError(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw EqzException(SystemError(errno));
    return text.str();
}

class TScheduledTask : public IScheduledTask {
  public:
    // taskDir need not be the task's final folder; NewTask passes the hidden folder it builds in.
    TScheduledTask(std::string taskDir, std::string guid, IClockPtr clock)
        : taskDir_(std::move(taskDir)), guid_(std::move(guid)), clock_(std::move(clock)) {}

    // CreateNew: a new folder with its definition.
    void CreateNew(const std::string& kind, const std::string& userFriendlyName,
                   const TVelCompanyDef& company) {
        // CreatePrivateFolders makes the task folder and Results before the stores open. Writes
        // use TWriteFailure::Raise, so a failed write throws and NewTask removes the half-built
        // folder.
        name_ = kind;
        userFriendlyName_ = userFriendlyName;
        company_ = company;
        CreatePrivateFolders(PathJoin(taskDir_, kResults));
        OpenStores();
        general_->SetAsString("Name", kind);
        general_->SetAsString("UserFriendlyName", userFriendlyName);
        SaveVelCompanyDef(company, *general_, "");
        general_->SetAsInteger("Version", kTaskFormatVersion);

        // immutable.ini repeats the name and company; TaskImmutableIniByGUID reads it without
        // opening task.ini.
        auto immutable = std::make_shared<TqzSettingsINI>(
            PathJoin(taskDir_, kImmutableIni), "General", TqzSettingsINI::TWriteFailure::Raise);
        immutable->SetAsString("Name", kind);
        SaveVelCompanyDef(company, *immutable, "");
    }

    // CreateFromGUID: an existing folder, optionally held for a run.
    void Open(bool lockForRun) {
        if (!IsRealDirectory(taskDir_))
            throw EqzException(Format("Folder %s doesn't exist", taskDir_));
        // The shared lock is taken before anything is read and is kept in runLock_ for the
        // object's life. An exclusive holder (a change or a delete) makes TryAcquire fail, and the
        // run is refused.
        if (lockForRun && !runLock_.TryAcquire(LockFile(), TTaskFileLock::TMode::Shared))
            throw EqzException(
                Format("Task %s is being changed or deleted right now and cannot be run", guid_));
        if (!fs::exists(TaskIni())) throw EqzException(Format("File %s doesn't exist", TaskIni()));
        OpenStores();
        // An empty Version leaves version at 0, which is rejected as no longer supported.
        std::string versionText = Trim(general_->GetAsString("Version"));
        int64_t version = 0;
        if (!versionText.empty() && !TryStrToInt64(versionText, version))
            throw EqzException(Format("Error in %s, task format version \"%s\" is not a number",
                                      TaskIni(), versionText));
        if (version < kTaskFormatVersion)
            throw EqzException(Format("Task format version %d is not supported anymore", version));
        if (version > kTaskFormatVersion)
            throw EqzException(Format("Task format version %d is unknown", version));
        name_ = Trim(general_->GetAsString("Name"));
        if (name_.empty()) throw EqzException(Format("Error in %s, task name is empty", TaskIni()));
        userFriendlyName_ = Trim(general_->GetAsString("UserFriendlyName"));
        if (userFriendlyName_.empty())
            throw EqzException(Format("Error in %s, user-friendly task name is empty", TaskIni()));
        company_ = LoadVelCompanyDef(*general_, "");
    }

    IqzSettingsPtr ParamSettings() override { return params_; }
    std::string Name() const override { return name_; }
    std::string UserFriendlyName() const override { return userFriendlyName_; }
    std::string GUID() const override { return guid_; }
    TVelCompanyDef Company() const override { return company_; }

    // Old runs are pruned first. mkdir then claims a name: EEXIST means another run started in the
    // same clock second, so the next suffix is tried. Example: if the bare name and " (1)" exist,
    // the run gets " (2)". Any other mkdir error throws at once.
    TScheduledTaskFiles NewSession() override {
        fs::path results = fs::path(taskDir_) / kResults;
        RemoveOldRuns(results);
        std::string base = DateTimeToFolder(clock_->Now());
        for (int n = 0; n <= kMaxRunFolderNumber; ++n) {
            std::string name = n == 0 ? base : Format("%s (%d)", base, n);
            std::string path = (results / name).string();
            if (::mkdir(path.c_str(), 0700) == 0) return GetTaskResultFiles(name);
            if (errno != EEXIST)
                throw EqzException(Format("Cannot create folder %s: %s", path, SystemError(errno)));
        }
        // Reached only when all 100 names exist; the error names the last one tried.
        throw EqzException(Format("Cannot create folder %s: %s",
                                  (results / Format("%s (%d)", base, kMaxRunFolderNumber)).string(),
                                  SystemError(EEXIST)));
    }

    TScheduledTaskResults GetTaskResults() override { return ReadTaskResults(taskDir_); }

    TScheduledTaskFiles GetTaskResultFiles(const std::string& folder) override {
        // Allows a single path component only, so the run folder always lies directly inside
        // Results.
        if (folder.empty() || folder == "." || folder == ".." ||
            folder.find('/') != std::string::npos || folder.find('\0') != std::string::npos)
            throw EqzException(Format("Invalid task run folder name: \"%s\"", folder));
        fs::path run = fs::path(taskDir_) / kResults / folder;
        TScheduledTaskFiles files;
        files.StatusFile = (run / "status").string();
        files.UserLogFile = (run / "User" / "Log.html").string();
        files.DebugLogFile = (run / "task-debug.log").string();
        // The archive name holds the run folder name, so archives of different runs differ.
        files.ArchiveFile = (run / "To Send" /
                             (AppConstants().ExecutableName + "-task-debug-log-" + folder + ".7z"))
                                .string();
        return files;
    }

    // Returns the read error as text instead of throwing.
    std::string Dump() override {
        try {
            return ReadWholeFile(TaskIni());
        } catch (const EqzException& e) {
            return Format("Failed to read \"%s\": %s", TaskIni(), e.Message());
        }
    }

  private:
    std::string TaskIni() const { return PathJoin(taskDir_, kTaskIni); }
    std::string LockFile() const { return PathJoin(taskDir_, kLockFile); }

    // Both stores refuse changes while any run holds the task.
    void OpenStores() {
        // The path and guid are copied into the lambda, so the guard does not refer to this
        // object.
        std::string lockFile = LockFile();
        std::string guid = guid_;
        // Each call tries an exclusive lock on task.lock and throws if any run or other change
        // holds it. The lock stays held for as long as the returned pointer lives.
        auto guard = [lockFile, guid]() -> std::shared_ptr<void> {
            auto lock = std::make_shared<TTaskFileLock>();
            if (!lock->TryAcquire(lockFile, TTaskFileLock::TMode::Exclusive))
                throw EqzException(
                    Format("Task %s is being run right now; it cannot be changed", guid));
            return lock;
        };
        general_ = std::make_shared<TGuardedSettings>(
            std::make_shared<TqzSettingsINI>(TaskIni(), "General",
                                             TqzSettingsINI::TWriteFailure::Raise),
            guard);
        params_ = std::make_shared<TGuardedSettings>(
            std::make_shared<TqzSettingsINI>(TaskIni(), "Params",
                                             TqzSettingsINI::TWriteFailure::Raise),
            guard);
    }

    // Keeps the newest runs so that, with the one about to start, at most ten remain.
    // A run that is still going on is never removed.
    static void RemoveOldRuns(const fs::path& results) {
        // A listing error ends the scan early, and pruning works with the folders read so far.
        std::vector<fs::path> runs;
        std::error_code ec;
        for (fs::directory_iterator it(results, ec), end; !ec && it != end; it.increment(ec))
            if (IsRealDirectory(it->path())) runs.push_back(it->path());
        if (runs.size() <= kRunsKeptBeforeNewOne) return;
        // Names start with the run's time, so sorting puts the oldest runs first. Example: 12 run
        // folders give an excess of 3. The oldest three not going are removed, and a running one
        // is passed over for the next.
        std::sort(runs.begin(), runs.end());
        size_t excess = runs.size() - kRunsKeptBeforeNewOne;
        for (const auto& run : runs) {
            if (excess == 0) break;
            if (RunIsGoing(run)) continue;
            // A failed removal is ignored but still counts toward the excess.
            fs::remove_all(run, ec);
            --excess;
        }
    }

    std::string taskDir_;
    std::string guid_;
    IClockPtr clock_;
    std::string name_;
    std::string userFriendlyName_;
    TVelCompanyDef company_;
    IqzSettingsPtr general_;
    IqzSettingsPtr params_;
    TTaskFileLock runLock_;
};

}  // namespace

TTaskStore TTaskStore::Default(IClockPtr clock) {
    return TTaskStore(Redirection()->GetDirectory("SchedulerData") + "Tasks", std::move(clock));
}

// A null clock falls back to SystemClock.
TTaskStore::TTaskStore(std::string tasksDir, IClockPtr clock)
    : tasksDir_(std::move(tasksDir)), clock_(clock ? std::move(clock) : SystemClock()) {}

std::string TTaskStore::TaskDirByGUID(const std::string& guid) const {
    // Rejects anything but a braced GUID, so the path cannot leave tasksDir_. Uppercasing makes
    // lookups accept either case.
    if (!IsBracedGuid(guid)) throw EqzException(Format("Invalid task identifier: \"%s\"", guid));
    return PathJoin(tasksDir_, UpperCase(guid));
}

IScheduledTaskPtr TTaskStore::NewTask(const std::string& kind, const std::string& userFriendlyName,
                                      const TVelCompanyDef& company,
                                      const std::function<void(IqzSettings&)>& fillParams) const {
    std::string guid = UpperCase(CreateGuidText());
    std::string dir = TaskDirByGUID(guid);
    // Made whole in a hidden folder, then renamed into place: a task is either listed with
    // its whole definition or not there at all, whatever fails on the way.
    std::string building = PathJoin(tasksDir_, ".new-" + guid);
    // Makes the tasks folder when missing, before the hidden folder is built inside it.
    CreatePrivateFolders(tasksDir_);
    try {
        auto task = std::make_shared<TScheduledTask>(building, guid, clock_);
        task->CreateNew(kind, userFriendlyName, company);
        if (fillParams) fillParams(*task->ParamSettings());
        // Drops the task object and its stores, whose paths point into the hidden folder, before
        // the folder is renamed.
        task.reset();
        if (::rename(building.c_str(), dir.c_str()) != 0)
            throw EqzException(Format("Cannot create folder %s: %s", dir, SystemError(errno)));
    } catch (...) {
        // Any failure, including one in fillParams or the rename, removes the hidden folder before
        // rethrowing.
        std::error_code ec;
        fs::remove_all(building, ec);
        throw;
    }
    // Reopens from the final folder, so the caller gets a task that passed Open's checks.
    return LoadTask(guid);
}

IScheduledTaskPtr TTaskStore::CreateFromGUID(const std::string& guid, bool lock) const {
    // The GUID is uppercased to match the folder name TaskDirByGUID builds.
    auto task = std::make_shared<TScheduledTask>(TaskDirByGUID(guid), UpperCase(guid), clock_);
    task->Open(lock);
    return task;
}

IScheduledTaskPtr TTaskStore::LoadTask(const std::string& guid) const {
    return CreateFromGUID(guid, false);
}

IScheduledTaskPtr TTaskStore::OpenTaskForRun(const std::string& guid) const {
    return CreateFromGUID(guid, true);
}

bool TTaskStore::TaskExists(const std::string& guid) const {
    return IsRealDirectory(TaskDirByGUID(guid));
}

void TTaskStore::DeleteTask(const std::string& guid,
                            const std::function<void()>& whileLocked) const {
    std::string dir = TaskDirByGUID(guid);
    std::error_code ec;
    // symlink_status makes a dangling symlink count as present, so it can still be removed.
    if (!fs::exists(fs::symlink_status(dir, ec)))
        throw EqzException(Format("Folder %s doesn't exist", dir));
    TTaskFileLock lock;
    // Only a real folder is locked. A symlink or file at that name is removed without a lock. The
    // exclusive lock fails while any run holds its shared lock.
    if (IsRealDirectory(dir) &&
        !lock.TryAcquire(PathJoin(dir, kLockFile), TTaskFileLock::TMode::Exclusive))
        throw EqzException(Format("Task %s is being run right now; it cannot be deleted", guid));
    // whileLocked runs with the lock held, so no run can start until the folder is gone.
    if (whileLocked) whileLocked();
    fs::remove_all(dir, ec);
    if (ec) throw EqzException(Format("Cannot delete folder %s: %s", dir, ec.message()));
}

std::vector<std::string> TTaskStore::GetTaskGUIDs(ICommonLogger& logger) const {
    std::vector<std::string> guids;
    TLogBlockScope block(logger, "Enumerating subfolders in application's task folder");
    try {
        logger.LogContextItem("Tasks folder", tasksDir_);
        std::error_code ec;
        // A missing tasks folder gives an empty list, not an error.
        if (!fs::exists(tasksDir_, ec)) return guids;
        fs::directory_iterator it(tasksDir_, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            // Names starting with a dot are skipped, which hides NewTask's ".new-" folders still
            // being built.
            if (!StartsWith(name, ".") && IsRealDirectory(it->path())) guids.push_back(name);
        }
        if (ec) throw EqzException(Format("Cannot list folder %s: %s", tasksDir_, ec.message()));
    } catch (...) {
        // Errors are logged, not thrown, and the names gathered before the error are returned.
        logger.StopException();
    }
    return guids;
}

IqzSettingsPtr TTaskStore::TaskImmutableIniByGUID(const std::string& guid) const {
    // Opened with the default write-failure mode, unlike the stores of a task.
    return std::make_shared<TqzSettingsINI>(PathJoin(TaskDirByGUID(guid), kImmutableIni),
                                            "General");
}

TScheduledTaskResultStatusRec ReadStatusFromFile(const std::string& path) {
    TScheduledTaskResultStatusRec result;
    // The outcomes are tsInvalid (cannot open or read, or bad format), tsRunning (a writer holds
    // the lock), tsInterrupted (empty and unlocked), or the code stored in the file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.Code = tsInvalid;
        result.Text = Format("Cannot read task result file: %s (%s)", SystemError(errno), path);
        return result;
    }
    // Only EWOULDBLOCK means a writer holds the exclusive lock; other flock failures go on to read
    // the file. The shared lock taken here ends with close.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        result.Code = tsRunning;
        return result;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            result.Code = tsInvalid;
            result.Text = Format("Cannot read task result file: %s (%s)", SystemError(error), path);
            return result;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // TTaskStatusFile locks the file before naming it, so an empty file that is not locked means
    // its writer ended before any Write.
    if (text.empty()) {
        result.Code = tsInterrupted;
        result.Text = "The run ended before it wrote its result";
        return result;
    }
    std::vector<std::string> lines = SplitToLines(text);
    int64_t code = 0;
    // The first line must be an integer from 0 to tsSchedulerError; the second line, when present,
    // becomes the text.
    if (!lines.empty() && TryStrToInt64(lines[0], code) && code >= 0 && code <= tsSchedulerError) {
        result.Code = static_cast<uint16_t>(code);
        if (lines.size() > 1) result.Text = lines[1];
        return result;
    }
    result.Code = tsInvalid;
    result.Text = Format("Unexpected task result file format (%s)", path);
    return result;
}

std::string StatusToString(uint16_t code) {
    switch (code) {
        case tsOK:
            return "OK";
        case tsWarning:
            return "Warning";
        case tsError:
            return "Error";
        case tsSchedulerError:
            return "Scheduler error";
        case tsRunning:
            return "Running";
        case tsInvalid:
            return "Invalid";
        case tsWaiting:
            return "Waiting for a run slot";
        case tsInterrupted:
            return "Interrupted";
        default:
            // Codes with no case here are shown by number.
            return Format("Unknown status %d", code);
    }
}

TDateTime FolderToDateTime(const std::string& folder) {
    // Reads count digits at pos. It fails when the name is too short or holds any non-digit there.
    auto number = [&](size_t pos, size_t count, int& value) {
        if (folder.size() < pos + count) return false;
        int64_t v = 0;
        std::string part = folder.substr(pos, count);
        if (part.find_first_not_of("0123456789") != std::string::npos) return false;
        if (!TryStrToInt64(part, v)) return false;
        value = static_cast<int>(v);
        return true;
    };
    TDateParts parts;
    // Expects the DateTimeToFolder layout: year at 0-3, month at 5-6, day at 8-9, hour at 11-12,
    // minute at 13-14, second at 15-16. A " (n)" suffix lies past these and is ignored.
    if (!number(0, 4, parts.Year) || folder.size() < 10 || folder[4] != '-' || folder[7] != '-' ||
        !number(5, 2, parts.Month) || !number(8, 2, parts.Day))
        return TDateTime();
    // A bad hour or minute is ignored and keeps the default in parts; a bad second becomes 0.
    number(11, 2, parts.Hour);
    number(13, 2, parts.Minute);
    if (!number(15, 2, parts.Second)) parts.Second = 0;
    TDateTime result;
    // An impossible time falls back to midnight of the date; an impossible date gives an empty
    // TDateTime.
    if (!TryEncodeDateTime(parts, result)) {
        parts.Hour = parts.Minute = parts.Second = 0;
        if (!TryEncodeDateTime(parts, result)) return TDateTime();
    }
    return result;
}

TScheduledTaskResults ReadTaskResults(const std::string& taskDir) {
    TScheduledTaskResults results;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(taskDir) / kResults, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (StartsWith(name, ".") || !IsRealDirectory(it->path())) continue;
        TScheduledTaskResult result;
        result.Folder = name;
        result.Started = FolderToDateTime(name);
        result.Status = ReadStatusFromFile((it->path() / "status").string());
        // A run counts as waiting only while its status file is locked and it also holds its slot
        // wait marker. A dead run's marker does not count.
        if (result.Status.Code == tsRunning && RunWaitsForSlot(it->path().string())) {
            result.Status.Code = tsWaiting;
            try {
                result.Status.Text = RunSlotQueueText(taskDir, name);
            } catch (const EqzException&) {
                // the queue cannot be read: the run still shows as waiting
            }
        }
        results.push_back(std::move(result));
    }
    // Results come back oldest first, whatever order the folder listing gave.
    SortByStart(results);
    return results;
}

// Returns n for a name ending in " (n)", such as 3 for a name ending in " (3)". It returns 0 with
// no suffix, non-digits or n above INT32_MAX, so the bare name sorts before its numbered siblings.
int FolderNumber(const std::string& folder) {
    size_t open = folder.rfind(" (");
    if (open == std::string::npos || folder.back() != ')') return 0;
    int64_t n = 0;
    std::string digits = folder.substr(open + 2, folder.size() - open - 3);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
        !TryStrToInt64(digits, n) || n > INT32_MAX)
        return 0;
    return static_cast<int>(n);
}

void SortByStart(TScheduledTaskResults& runs) {
    // Sorts by start time, then suffix number, then name. Stable, so equal entries keep their
    // listing order.
    std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
        if (a.Started != b.Started) return a.Started < b.Started;
        int na = FolderNumber(a.Folder), nb = FolderNumber(b.Folder);
        if (na != nb) return na < nb;
        return a.Folder < b.Folder;
    });
}

std::string DateTimeToFolder(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    // Fixed-width fields make the name order match time order for four-digit years.
    return Format("%04d-%02d-%02d-%02d%02d%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
}

TTaskStatusFile::TTaskStatusFile(const std::string& path) : path_(path) {
    // The temporary file is made in the same folder, so the rename is a single step on one file
    // system. mkostemp needs the six X as the name's last characters.
    std::string pattern = (fs::path(path).parent_path() / ".status-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw EqzException(Format("Cannot create file %s: %s", path, SystemError(errno)));
    // Locked before it gets its name, so no reader ever sees it unlocked and empty.
    if (::flock(fd, LOCK_EX) != 0 || ::rename(name.data(), path.c_str()) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(name.data());
        throw EqzException(Format("Cannot create file %s: %s", path, SystemError(error)));
    }
    fd_ = fd;
}

TTaskStatusFile::~TTaskStatusFile() {
    Close();
}

void TTaskStatusFile::Close() {
    // Closing releases the lock, so readers then read the content. With no Write before, readers
    // see the run as interrupted.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TTaskStatusFile::Write(uint16_t code, const std::string& text) {
    if (fd_ < 0) throw EqzException(Format("File %s is closed", path_));
    // Line breaks become spaces, so the text is always the single second line the reader takes.
    std::string oneLine =
        ReplaceAll(ReplaceAll(ReplaceAll(text, "\r\n", " "), "\r", " "), "\n", " ");
    std::string content = Format("%d\r\n%s\r\n", code, oneLine);
    // Truncating and rewriting from offset 0 replaces the old content. The lock is still held, so
    // ReadStatusFromFile reports tsRunning and never reads the half-written content.
    if (::ftruncate(fd_, 0) != 0 ||
        ::pwrite(fd_, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()) ||
        ::fsync(fd_) != 0)
        throw EqzException(Format("Cannot write file %s: %s", path_, SystemError(errno)));
}
