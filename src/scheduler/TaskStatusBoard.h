#pragma once

#include <string>
#include <vector>

#include "common/DateTime.h"
#include "scheduler/SystemSchedulerTasks.h"

// The morning at a glance: one line per task saying what it did last, how that run was
// started, what went wrong first, whether an import may have reached the payroll, and what
// comes next. Read from the task folders, job logs and the crontab only: no service is asked.
struct TTaskStatusLine {
    std::string GUID;
    std::string Kind;     // "TCImport" or "EEExport"
    std::string Client;   // the client's code
    std::string Company;  // the company's code
    std::string CompanyName;
    TDateTime LastStart;  // 0: never started
    // "cron", "run now" (the window's or the tool's), "other" (started by hand or by another
    // scheduler), empty when never started.
    std::string StartedBy;
    // "OK", "Warning", "Error", "Scheduler error", "Running", "Waiting for a run slot",
    // "Interrupted", "Invalid", "Did not start" or "Never run".
    std::string Outcome;
    std::string FirstProblem;  // the run's message, or why it did not start
    // Imports: "yes" (it ended well), "no" (it never got that far), "maybe" (it failed or
    // stopped on the way, or still runs: see the ledger); empty for exports.
    std::string ReachedPayroll;
    std::string Schedule;  // the cron expression; empty: none
    TDateTime NextRun;     // 0: none
    bool Missed = false;   // a scheduled start since the last one did not happen

    // Something for a person to look at: the last start failed or did not start, or a start
    // was missed.
    bool Failed() const;
};

// The lines of every task the scheduler lists, failed ones first, then by client and company.
std::vector<TTaskStatusLine> TaskStatusLines(const TScheduler& scheduler, const TTaskStore& store);

enum class TStatusFormat { Table, Csv, Json };

// The lines as aligned columns with a header, as CSV (RFC 4180, with a header) or as a JSON
// array of objects. Times are ISO 8601 local times.
std::string FormatTaskStatus(const std::vector<TTaskStatusLine>& lines, TStatusFormat format);
