/*
 * Turns the RunSlots and RunSlotWaitSeconds texts into a TRunSlotPolicy and uses it to take a slot
 * for one run through TRunSlots, logging any wait and throwing on timeout, stop or a bad value.
 * While a run waits, ConfiguredRunSlotsNow rereads the configuration so a lowered count applies.
 * RunSlotQueueText reports a waiting run's place from a per-folder snapshot that a process-wide
 * mutex guards and that is refreshed at most once a second.
 */
#include "scheduler/RunSlotPolicy.h"

#include <sched.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "common/AppConfig.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace fs = std::filesystem;

namespace {

// 366 days in seconds (31,622,400), the largest accepted RunSlotWaitSeconds.
constexpr long long kMaxRunSlotWaitSeconds = 366LL * 24 * 60 * 60;

// A whole number from 1 to max.
bool ReadCount(const std::string& text, long long max, long long& value) {
    // value is written only on success; " 8 " with max 10000 gives 8, while "0" and "10001" are
    // rejected.
    int64_t number = 0;
    if (!TryStrToInt64(Trim(text), number) || number < 1 || number > max) return false;
    value = number;
    return true;
}

// Unit(1, "hour") gives "1 hour"; Unit(0, "second") gives "0 seconds".
std::string Unit(long long count, const char* name) {
    return Format("%lld %s%s", count, name, count == 1 ? "" : "s");
}

}  // namespace

int DefaultRunSlotCount() {
    // Counts the CPUs in the affinity mask and falls back to the online processor count, then to
    // 1; 4 allowed CPUs give 8.
    cpu_set_t set;
    CPU_ZERO(&set);
    int processors = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
    if (processors < 1) processors = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    return 2 * (processors < 1 ? 1 : processors);
}

TRunSlotPolicy RunSlotPolicyFor(const std::string& tasksDir, const std::string& slotsText,
                                const std::string& waitText, const std::string& configFile) {
    TRunSlotPolicy policy;
    std::error_code ec;
    // Set only for an existing regular file, so rereading during a wait is off otherwise;
    // configFile still names the source in error messages.
    if (!configFile.empty() && fs::is_regular_file(configFile, ec)) policy.ConfigFile = configFile;
    policy.Folder = (fs::path(tasksDir) / ".run-slots").string();
    policy.Slots = DefaultRunSlotCount();
    policy.WaitLimit = std::chrono::seconds(kDefaultRunSlotWaitSeconds);
    long long value = 0;
    // "0" is tested before ReadCount because ReadCount rejects values below 1; the cleared folder
    // makes TakeRunSlot return at once.
    if (Trim(slotsText) == "0") {
        // Another scheduler bounds the runs (a cluster's queue): take no slot at all.
        policy.Folder.clear();
        policy.Slots = 0;
    } else if (!Trim(slotsText).empty()) {
        // A bad RunSlots keeps the processor default for Slots but sets Error, which TakeRunSlot
        // turns into a failed run.
        if (ReadCount(slotsText, kMaxRunSlots, value))
            policy.Slots = static_cast<int>(value);
        else
            policy.Error = Format(
                "Invalid RunSlots value \"%s\" in %s: a whole number from 0 (no slots) to %d "
                "is expected",
                slotsText, configFile, kMaxRunSlots);
    }
    // A RunSlots error takes precedence: with RunSlots "abc" and a wait of "-5", the message names
    // RunSlots.
    if (!Trim(waitText).empty()) {
        if (ReadCount(waitText, kMaxRunSlotWaitSeconds, value))
            policy.WaitLimit = std::chrono::seconds(value);
        else if (policy.Error.empty())
            policy.Error = Format(
                "Invalid RunSlotWaitSeconds value \"%s\" in %s: a whole number of seconds from "
                "1 to %lld is expected",
                waitText, configFile, kMaxRunSlotWaitSeconds);
    }
    return policy;
}

// 5400 s gives "1 hour 30 minutes", 3601 s gives "1 hour 1 second", and 0 s gives "0 seconds"
// because the seconds part is added when no other part is.
std::string DurationText(std::chrono::seconds duration) {
    long long total = duration.count();
    long long hours = total / 3600, minutes = total % 3600 / 60, seconds = total % 60;
    std::vector<std::string> parts;
    if (hours > 0) parts.push_back(Unit(hours, "hour"));
    if (minutes > 0) parts.push_back(Unit(minutes, "minute"));
    if (seconds > 0 || parts.empty()) parts.push_back(Unit(seconds, "second"));
    std::string text = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) text += " " + parts[i];
    return text;
}

// Folder is tasksDir/.run-slots, so its parent is tasksDir; an empty Folder gives an empty path.
std::string RunSlotTasksFolder(const TRunSlotPolicy& policy) {
    return fs::path(policy.Folder).parent_path().string();
}

// 0 means "no change" to TRunSlots::CountNow, which also caps the result at the starting count.
// "0", a bad value and an unreadable file all give 0, while an empty RunSlots gives the processor
// default.
int ConfiguredRunSlotsNow(const std::string& configFile) {
    if (configFile.empty()) return 0;
    try {
        std::string text = Trim(LoadAppConfig(configFile).RunSlots);
        if (text.empty()) return DefaultRunSlotCount();
        long long value = 0;
        return ReadCount(text, kMaxRunSlots, value) ? static_cast<int>(value) : 0;
    } catch (...) {
        return 0;
    }
}

namespace {

// A default-constructed Read marks a snapshot that was never filled.
struct TQueueSnapshot {
    std::chrono::steady_clock::time_point Read;
    std::vector<TRunSlotWaiter> Waiting;
    int Taken = 0;
    int Count = 0;
};

// Returns an empty text when localtime_r fails.
std::string LocalTimeText(std::time_t time) {
    std::tm parts{};
    char text[32] = "";
    if (::localtime_r(&time, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

}  // namespace

std::string RunSlotQueueText(const std::string& taskDir, const std::string& runFolderName) {
    static std::mutex mutex;
    static std::map<std::string, TQueueSnapshot> snapshots;
    fs::path tasksDir = fs::path(taskDir).parent_path();
    const TAppConfig& config = GetAppConfig();
    // The policy is rebuilt from the current configuration on each call; with slots off or a bad
    // value there is no queue to report.
    TRunSlotPolicy policy = RunSlotPolicyFor(tasksDir.string(), config.RunSlots,
                                             config.RunSlotWaitSeconds, FindAppConfigFile());
    if (policy.Folder.empty() || !policy.Error.empty()) return {};
    // The mutex spans both refresh and search, so concurrent callers share one read of each
    // folder's queue.
    std::lock_guard<std::mutex> lock(mutex);
    TQueueSnapshot& snapshot = snapshots[policy.Folder];
    auto now = std::chrono::steady_clock::now();
    // Rereads only when the snapshot is unset or more than a second old, so the place and counts
    // shown may be up to a second stale.
    if (snapshot.Read == std::chrono::steady_clock::time_point() ||
        now - snapshot.Read > std::chrono::seconds(1)) {
        std::error_code ec;
        // A missing folder returns before the snapshot is filled, so the next call tries again.
        if (!fs::is_directory(policy.Folder, ec)) return {};
        TRunSlots slots(policy.Folder, policy.Slots);
        snapshot.Waiting = slots.Waiting();
        snapshot.Taken = slots.Taken();
        snapshot.Count = policy.Slots;
        snapshot.Read = now;
    }
    // The ticket reads "<pid> <task> <run folder>".
    const std::string key = " " + fs::path(taskDir).filename().string() + " " + runFolderName;
    // Waiting is in ticket order, so index i is place i + 1.
    for (size_t i = 0; i < snapshot.Waiting.size(); ++i) {
        const std::string& text = snapshot.Waiting[i].Text;
        // A ticket "1234 Backup run-7" ends with the key " Backup run-7"; the leading space keeps
        // task "XBackup" from matching.
        if (text.size() < key.size() || !SameText(text.substr(text.size() - key.size()), key))
            continue;
        return Format("place %d of %d in the queue, waiting since %s; run slots in use: %d of %d",
                      int(i + 1), int(snapshot.Waiting.size()),
                      LocalTimeText(snapshot.Waiting[i].Since), snapshot.Taken, snapshot.Count);
    }
    return {};
}

TRunSlot TakeRunSlot(const TRunSlotPolicy& policy, const std::string& taskId,
                     const std::string& runFolder, ICommonLogger& logger, TRunSlotWaitStop* stop) {
    // With no slot folder the run starts at once with an empty slot and never touches the queue.
    if (policy.Folder.empty()) return TRunSlot();
    // An unusable value fails every run instead of letting it run without a bound.
    if (!policy.Error.empty()) {
        logger.LogError(policy.Error);
        throw EqzException(policy.Error);
    }
    // Only with a config file can a lowered RunSlots shrink the count during the wait; raising it
    // has no effect because CountNow takes the minimum.
    std::function<int()> countNow;
    if (!policy.ConfigFile.empty())
        countNow = [file = policy.ConfigFile] { return ConfiguredRunSlotsNow(file); };
    TRunSlots slots(policy.Folder, policy.Slots, countNow);
    auto started = std::chrono::steady_clock::now();
    bool waited = false;
    // Ticket text "<pid> <taskId> <run folder name>" gives the tail that RunSlotQueueText searches
    // for.
    std::string ticket =
        Format("%d %s %s", int(::getpid()), taskId, fs::path(runFolder).filename().string());
    const std::string tasks = RunSlotTasksFolder(policy);
    // The callback runs once, when the run first has to block, and sets waited so the final
    // message is an event rather than a debug line.
    auto slot = slots.Acquire(
        ticket, RunSlotWaitMarker(runFolder), policy.WaitLimit,
        [&] {
            waited = true;
            std::string taken =
                policy.Slots == 1
                    ? Format("The only run slot of the tasks in %s is taken", tasks)
                    : Format("All %d run slots of the tasks in %s are taken", policy.Slots, tasks);
            logger.LogEvent(
                "Waiting for a free run slot",
                Format("%s; runs that arrived earlier go first. The run waits up to %s.", taken,
                       DurationText(policy.WaitLimit)));
        },
        stop);
    // Checked first, so a run that was stopped is reported as stopped rather than as timed out.
    if (!slot && stop && stop->Requested()) {
        logger.LogError(kStoppedWhileWaitingText);
        throw EqzException(kStoppedWhileWaitingText);
    }
    if (!slot) {
        std::string taken = policy.Slots == 1
                                ? std::string("the only slot stayed taken by another run")
                                : Format("all %d slots stayed taken by other runs", policy.Slots);
        std::string message = Format("No run slot came free within %s: %s, so the task did not run",
                                     DurationText(policy.WaitLimit), taken);
        logger.LogError(message);
        throw EqzException(message);
    }
    // Measured from before Acquire, so the time spent entering the queue is included.
    auto waitedFor = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - started);
    // Index is zero-based and shown one-based: index 0 of 4 logs "Run slot 1 of 4".
    if (waited)
        logger.LogEvent(Format("Run slot %d of %d taken after waiting %s", slot->Index() + 1,
                               policy.Slots, DurationText(waitedFor)));
    else
        logger.LogDebug(Format("Run slot %d of %d taken", slot->Index() + 1, policy.Slots));
    return std::move(*slot);
}
