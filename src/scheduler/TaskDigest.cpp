/*
 * Builds a digest of scheduled task activity over a window of one day: the latest finished window,
 * its entries, a subject with counts and a plain-text body grouped by rank. Entries for each task
 * come from three sources: recorded runs in the window, job log starts with an exit code outside 0
 * to 2 that match no run, and cron times in the window that left neither a log start nor a run.
 * Ranks index kGroups, from 0 for FAILED to 5 for OK; sorting by rank, then time, then company
 * number keeps each group together for the body.
 */
#include "scheduler/TaskDigest.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "scheduler/CronExpression.h"
#include "scheduler/TaskJobLog.h"

namespace {

// TDateTime counts days, so one minute is 1/1440 of a day.
constexpr double kMinute = 1.0 / 24.0 / 60.0;
// How long after its time a scheduled start may leave its first trace.
constexpr double kStartGrace = 5 * kMinute;
// At most this many job log entries are read per task.
constexpr size_t kJobLogEntries = 200;

// Indexed by rank, so its order must match RankOfStatus and the ranks 1 and 2 set in
// CollectDigest.
const char* const kGroups[] = {"FAILED", "DID NOT START", "MISSED", "WARNING", "RUNNING", "OK"};

// Any status not listed, such as "Error" or "Interrupted", ranks as failed; waiting for a run slot
// counts as running.
int RankOfStatus(const std::string& status) {
    if (status == "OK") return 5;
    if (status == "Warning") return 3;
    if (status == "Running" || status == "Waiting for a run slot") return 4;
    return 0;  // Error, Scheduler error, Interrupted, Invalid
}

std::string TimeOfDay(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    return Format("%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
}

std::string WindowText(const TDigestWindow& window) {
    TDateParts from = DecodeDateTime(window.From);
    TDateParts to = DecodeDateTime(window.To);
    // A window ending at midnight shows "24:00" instead of "00:00": minutes 1320 to 1440 give
    // "22:00-24:00".
    std::string end = to.Hour == 0 && to.Minute == 0 && window.To.Value > window.From.Value
                          ? "24:00"
                          : Format("%02d:%02d", to.Hour, to.Minute);
    return Format("%04d-%02d-%02d %02d:%02d-%s", from.Year, from.Month, from.Day, from.Hour,
                  from.Minute, end);
}

bool InWindow(TDateTime value, const TDigestWindow& window) {
    return value >= window.From && value < window.To;
}

// When the task folder was made (its identity file is written once, at creation).
TDateTime MadeAt(const TTaskStore& store, const std::string& guid) {
    struct stat made {};
    std::string immutable = store.TaskDirByGUID(guid) + "/immutable.ini";
    // A failed stat gives a default TDateTime.
    return ::stat(immutable.c_str(), &made) == 0 ? FromTimeT(made.st_mtime) : TDateTime();
}

}  // namespace

TDigestWindow LatestDigestWindow(TDateTime now, int fromMinute, int toMinute) {
    // Minutes run from 0 to 1440, so 0 to 1440 is the whole day.
    if (fromMinute < 0 || toMinute > 24 * 60 || fromMinute >= toMinute)
        throw EqzException("The digest window must start before it ends, within one day");
    TDateParts day = DecodeDateTime(now);
    day.Hour = day.Minute = day.Second = 0;
    day.Millisecond = 0;
    TDateTime midnight = EncodeDateTime(day);
    TDigestWindow window{TDateTime(midnight.Value + fromMinute * kMinute),
                         TDateTime(midnight.Value + toMinute * kMinute)};
    // A window that has not ended yet is moved back one day, so the result has always ended: now
    // 10:00 with 06:00 to 12:00 gives yesterday's window, while now exactly 12:00 gives today's.
    if (now < window.To) {
        window.From.Value -= 1.0;
        window.To.Value -= 1.0;
    }
    return window;
}

std::vector<TDigestEntry> CollectDigest(const TScheduler& scheduler, const TTaskStore& store,
                                        const TDigestWindow& window, TDateTime now) {
    // Grouped by task identifier; the lookup below also gives an empty list for a task with no
    // runs.
    std::map<std::string, std::vector<TSchedulerResultRow>> runsByTask;
    for (const TSchedulerResultRow& run : scheduler.AllResults())
        runsByTask[run.GUID].push_back(run);
    std::vector<TDigestEntry> entries;
    for (const TSchedulerTaskRow& row : scheduler.Tasks()) {
        auto entry = [&](int rank, TDateTime when, const std::string& detail) {
            entries.push_back({rank, when, row.GUID, row.NAME, row.CUSTOM_CLIENT_NUMBER,
                               row.CUSTOM_COMPANY_NUMBER, row.COMPANY_NAME, detail});
        };
        const std::vector<TSchedulerResultRow>& runs = runsByTask[row.GUID];
        for (const TSchedulerResultRow& run : runs)
            if (InWindow(run.WHEN, window))
                entry(RankOfStatus(run.STATUS), run.WHEN,
                      run.MESSAGE.empty() ? run.STATUS : run.STATUS + ": " + run.MESSAGE);
        std::vector<TJobLogEntry> log =
            ReadJobLog(TaskJobLogFile(store.TaskDirByGUID(row.GUID)), kJobLogEntries);
        auto ranAt = [&](TDateTime start) {
            for (const TSchedulerResultRow& run : runs)
                if (IsStartOfRun(start, run.WHEN)) return true;
            return false;
        };
        for (const TJobLogEntry& start : log) {
            // Skipped: starts outside the window, starts with no exit code, exit codes 0 to 2, and
            // starts matching a recorded run; the rest rank 1 (did not start).
            if (!InWindow(start.Started, window) || !start.ExitCode ||
                (*start.ExitCode >= 0 && *start.ExitCode <= 2) || ranAt(start.Started))
                continue;
            entry(1, start.Started, StartFailureReason(start));
        }
        // Scheduled starts in the window that left no trace at all.
        if (row.SCHEDULE.empty() || !row.ENABLED.value_or(false)) continue;
        TCronExpression expression = TCronExpression::Parse(row.SCHEDULE);
        if (expression.AtReboot()) continue;
        // Times before the folder was made or the schedule set are not expected.
        TDateTime expectedFrom = std::max(MadeAt(store, row.GUID), row.SCHEDULE_SET);
        // Searching from half a minute before From includes a cron time falling exactly on From.
        for (auto due = expression.NextAfter(TDateTime(window.From.Value - kMinute / 2));
             due && *due < window.To; due = expression.NextAfter(*due)) {
            // A time is judged only after its grace: due at 07:00 with now 07:03 is left for a
            // later digest.
            if (*due < expectedFrom || due->Value + kStartGrace > now.Value) continue;
            bool traced = false;
            // A log start or a run from one minute before to five minutes after the due time
            // counts as its trace.
            for (const TJobLogEntry& start : log)
                traced = traced || (start.Started.Value >= due->Value - kMinute &&
                                    start.Started.Value <= due->Value + kStartGrace);
            for (const TSchedulerResultRow& run : runs)
                traced = traced || (run.WHEN.Value >= due->Value - kMinute &&
                                    run.WHEN.Value <= due->Value + kStartGrace);
            if (!traced) entry(2, *due, "due at " + TimeOfDay(*due) + ", never started");
        }
    }
    // stable_sort keeps the collection order among entries with equal keys.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.Rank != b.Rank) return a.Rank < b.Rank;
        if (a.When != b.When) return a.When < b.When;
        return a.Company < b.Company;
    });
    return entries;
}

std::string DigestSubject(const std::vector<TDigestEntry>& entries, const TDigestWindow& window) {
    // Indexed by rank 0 to 5; the succeeded count always appears, even as "0 succeeded", while the
    // others appear only when above zero.
    int counts[6] = {};
    for (const TDigestEntry& e : entries) ++counts[e.Rank];
    std::vector<std::string> parts;
    if (counts[0] > 0) parts.push_back(Format("%d failed", counts[0]));
    if (counts[1] > 0) parts.push_back(Format("%d did not start", counts[1]));
    if (counts[2] > 0) parts.push_back(Format("%d missed", counts[2]));
    if (counts[3] > 0) parts.push_back(Format("%d with warnings", counts[3]));
    if (counts[4] > 0) parts.push_back(Format("%d running", counts[4]));
    parts.push_back(Format("%d succeeded", counts[5]));
    return Format("Tasks %s: %s", WindowText(window), JoinStrings(parts, ", "));
}

std::string DigestBody(const std::vector<TDigestEntry>& entries, const TDigestWindow& window) {
    std::string body = Format("Scheduled tasks between %s: %d runs and starts.\r\n",
                              WindowText(window), static_cast<int>(entries.size()));
    // Starting at -1 puts a heading before the first entry; as entries are sorted by rank, each
    // heading appears once.
    int group = -1;
    for (const TDigestEntry& e : entries) {
        if (e.Rank != group) {
            group = e.Rank;
            body += Format("\r\n%s\r\n", kGroups[group]);
        }
        // Line breaks inside a message would break the list.
        std::string detail = ReplaceAll(ReplaceAll(e.Detail, "\r", " "), "\n", " ");
        body += Format("  %s  Cl# %s, Co# %s (%s)  %s  %s\r\n    %s\r\n", TimeOfDay(e.When),
                       e.Client, e.Company, e.CompanyName, e.TaskName, e.GUID, detail);
    }
    if (entries.empty()) body += "\r\nNo task ran, failed, did not start or was missed.\r\n";
    return body;
}
