#pragma once

#include <string>
#include <vector>

#include "common/DateTime.h"
#include "scheduler/SystemSchedulerTasks.h"

// One mail for a morning of runs: every task that ran, failed, did not start or was missed in
// a window of the day (06:00 to 08:00, say), failures first, so that a bureau with hundreds of
// tasks reads one mail instead of one per company.

struct TDigestWindow {
    TDateTime From;  // inclusive
    TDateTime To;    // exclusive
};

// The latest window from fromMinute to toMinute (minutes after midnight) that has ended by now:
// today's when now is past its end, else yesterday's. Raises EqzException unless
// 0 <= fromMinute < toMinute <= 1440.
TDigestWindow LatestDigestWindow(TDateTime now, int fromMinute, int toMinute);

struct TDigestEntry {
    // 0 "FAILED", 1 "DID NOT START", 2 "MISSED", 3 "WARNING", 4 "RUNNING", 5 "OK": the order of
    // the mail.
    int Rank = 5;
    TDateTime When;
    std::string GUID;
    std::string TaskName;
    std::string Client;
    std::string Company;
    std::string CompanyName;
    std::string Detail;  // the run's message, why it did not start, or the time it was due
};

// What happened in the window, failures first, then by time: each run (by its status), each
// start the job log recorded that ended without a run, each scheduled start that neither
// happened nor was expected to (the schedule was set or the task made after it).
std::vector<TDigestEntry> CollectDigest(const TScheduler& scheduler, const TTaskStore& store,
                                        const TDigestWindow& window, TDateTime now);

// "Tasks 2026-12-14 06:00-08:00: 2 failed, 1 did not start, 1 missed, 196 succeeded".
std::string DigestSubject(const std::vector<TDigestEntry>& entries, const TDigestWindow& window);
// Plain text, lines ending in CR LF: the counts, then one line per entry, grouped.
std::string DigestBody(const std::vector<TDigestEntry>& entries, const TDigestWindow& window);
