#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "scheduler/ScheduledTask.h"

// The job log of a task (job.log in its folder): every start by cron or "Run now" appends a
// line "yyyy-mm-dd hh:nn:ss started", then whatever the program or the shell wrote (the
// reason a run could not start, the one-line reason of an exit code 3) and, for cron starts,
// "exit code N".
struct TJobLogEntry {
    TDateTime Started;
    bool RunNow = false;          // "started now": started by "Run now", not by cron
    std::optional<int> ExitCode;  // empty: not recorded (yet)
    std::vector<std::string> Lines;
};

// The job log's path for a task folder.
std::string TaskJobLogFile(const std::string& taskDir);

// The newest entries, oldest first; reads only the end of a long file. A missing file has
// no entries.
std::vector<TJobLogEntry> ReadJobLog(const std::string& path, size_t maxEntries = 10);

// The newest start that left no run folder and ended with an exit code other than 0 to 2
// (the program could not be started, or did not get as far as its run folder).
std::optional<TJobLogEntry> StartWithoutRun(const std::vector<TJobLogEntry>& log,
                                            const TScheduledTaskResults& runs);

// The reason such a start gives: its last line other than the exit code, or the exit code.
std::string StartFailureReason(const TJobLogEntry& entry);

// Whether a start recorded at start made a run whose folder is named runStarted.
bool IsStartOfRun(TDateTime start, TDateTime runStarted);
// The start in the log that made a run begun at runStarted (within a moment before it);
// nullptr when the run was started otherwise (by hand, by another scheduler).
const TJobLogEntry* StartOfRun(const std::vector<TJobLogEntry>& log, TDateTime runStarted);
