/*
 * Builds one status line per task the scheduler lists and renders the list as an aligned table,
 * CSV or JSON. TaskStatusLines keeps the last row AllResults gives for each GUID, reads each
 * task's job log to tell how its last run was started, and derives the payroll verdict from the
 * outcome. A last status starting with "Did not start: " takes precedence over any stored result.
 * FormatTaskStatus then writes the sorted lines; the table and CSV share the column order of
 * Fields and kHeader.
 */
#include "scheduler/TaskStatusBoard.h"

#include <algorithm>
#include <map>

#include "common/TextUtils.h"
#include "scheduler/TaskJobLog.h"

namespace {

const std::string kDidNotStart = "Did not start: ";

std::string IsoText(TDateTime value) {
    return value.IsZero() ? std::string() : FormatDateTimeIso(value);
}

// With fromLog the caller already chose from the job log's last entry; otherwise StartOfRun
// matches the run's start time to a job log entry, and no match gives "other".
std::string StartedBy(const std::vector<TJobLogEntry>& log, TDateTime runStarted, bool fromLog,
                      bool runNowEntry) {
    if (runStarted.IsZero()) return {};
    if (fromLog) return runNowEntry ? "run now" : "cron";
    const TJobLogEntry* start = StartOfRun(log, runStarted);
    if (start == nullptr) return "other";
    return start->RunNow ? "run now" : "cron";
}

// Example: an import whose outcome is "Error", "Interrupted" or "Running" gives "maybe"; exports
// always give an empty text.
std::string ReachedPayroll(const TTaskStatusLine& line) {
    if (line.Kind != "TCImport") return {};
    if (line.Outcome == "OK" || line.Outcome == "Warning") return "yes";
    if (line.Outcome == "Did not start" || line.Outcome == "Never run") return "no";
    return "maybe";
}

// Quotes a field only when it holds a comma, a quote or a line break, doubling inner quotes: a"b,c
// becomes "a""b,c".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    return "\"" + ReplaceAll(text, "\"", "\"\"") + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += Format("\\u%04x", static_cast<int>(c));
                else
                    out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A zero time is written as JSON null rather than as an empty string.
std::string JsonTime(TDateTime value) {
    return value.IsZero() ? "null" : JsonString(IsoText(value));
}

// The columns of the table and the CSV, in order.
std::vector<std::string> Fields(const TTaskStatusLine& line) {
    // Must keep the order and count of kHeader; the table pads every column but the last.
    return {line.GUID,
            line.Client,
            line.Company,
            line.CompanyName,
            line.Kind,
            IsoText(line.LastStart),
            line.StartedBy,
            line.Outcome,
            line.ReachedPayroll,
            IsoText(line.NextRun),
            line.Missed ? "missed" : "",
            line.FirstProblem};
}

const std::vector<std::string> kHeader = {"TASK",    "CLIENT",     "COMPANY",    "NAME",
                                          "KIND",    "LAST START", "STARTED BY", "OUTCOME",
                                          "PAYROLL", "NEXT RUN",   "MISSED",     "FIRST PROBLEM"};

}  // namespace

// Any outcome not listed here, such as "Error", "Interrupted", "Invalid" or "Did not start",
// counts as failed, and a missed start counts even after a good run.
bool TTaskStatusLine::Failed() const {
    return Missed || !(Outcome == "OK" || Outcome == "Warning" || Outcome == "Running" ||
                       Outcome == "Waiting for a run slot" || Outcome == "Never run");
}

std::vector<TTaskStatusLine> TaskStatusLines(const TScheduler& scheduler, const TTaskStore& store) {
    std::map<std::string, TSchedulerResultRow> lastRun;
    // A later row for the same GUID overwrites an earlier one, so the last row in AllResults order
    // wins.
    for (const TSchedulerResultRow& run : scheduler.AllResults()) lastRun[run.GUID] = run;
    std::vector<TTaskStatusLine> lines;
    for (const TSchedulerTaskRow& row : scheduler.Tasks()) {
        TTaskStatusLine line;
        line.GUID = row.GUID;
        line.Kind = row.KIND;
        line.Client = row.CUSTOM_CLIENT_NUMBER;
        line.Company = row.CUSTOM_COMPANY_NUMBER;
        line.CompanyName = row.COMPANY_NAME;
        line.LastStart = row.LAST_RUN_TIME;
        line.Schedule = row.SCHEDULE;
        line.NextRun = row.NEXT_RUN_TIME;
        line.Missed = row.SCHEDULE_STATE == "Missed";
        std::vector<TJobLogEntry> log = ReadJobLog(TaskJobLogFile(store.TaskDirByGUID(row.GUID)));
        // Example: "Did not start: no slot" gives Outcome "Did not start" and FirstProblem "no
        // slot"; how it was started comes from the job log's last entry.
        if (StartsWith(row.LAST_RUN_STATUS, kDidNotStart)) {
            line.Outcome = "Did not start";
            line.FirstProblem = row.LAST_RUN_STATUS.substr(kDidNotStart.size());
            bool runNow = !log.empty() && log.back().RunNow;
            line.StartedBy = StartedBy(log, line.LastStart, true, runNow);
        } else if (auto run = lastRun.find(row.GUID); run != lastRun.end()) {
            line.Outcome = run->second.STATUS;
            line.FirstProblem = run->second.MESSAGE;
            line.StartedBy = StartedBy(log, run->second.WHEN, false, false);
        } else {
            line.Outcome = "Never run";
        }
        line.ReachedPayroll = ReachedPayroll(line);
        lines.push_back(std::move(line));
    }
    // Failed lines come first because the comparator returns a.Failed() when the two differ;
    // stable_sort keeps scheduler order among lines with equal client and company.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        if (a.Failed() != b.Failed()) return a.Failed();
        if (a.Client != b.Client) return a.Client < b.Client;
        return a.Company < b.Company;
    });
    return lines;
}

std::string FormatTaskStatus(const std::vector<TTaskStatusLine>& lines, TStatusFormat format) {
    std::string out;
    if (format == TStatusFormat::Json) {
        out = "[";
        for (size_t i = 0; i < lines.size(); ++i) {
            const TTaskStatusLine& l = lines[i];
            // A comma goes before each object after the first, so none trails; an empty list gives
            // "[]".
            out += i == 0 ? "\n" : ",\n";
            out += "  {\"task\": " + JsonString(l.GUID) + ", \"client\": " + JsonString(l.Client) +
                   ", \"company\": " + JsonString(l.Company) +
                   ", \"companyName\": " + JsonString(l.CompanyName) +
                   ", \"kind\": " + JsonString(l.Kind) +
                   ", \"lastStart\": " + JsonTime(l.LastStart) +
                   ", \"startedBy\": " + JsonString(l.StartedBy) +
                   ", \"outcome\": " + JsonString(l.Outcome) +
                   ", \"firstProblem\": " + JsonString(l.FirstProblem) +
                   ", \"reachedPayroll\": " + JsonString(l.ReachedPayroll) +
                   ", \"schedule\": " + JsonString(l.Schedule) +
                   ", \"nextRun\": " + JsonTime(l.NextRun) +
                   ", \"missed\": " + (l.Missed ? "true" : "false") + "}";
        }
        return out + (lines.empty() ? "]\n" : "\n]\n");
    }
    // The header is the first row, so the column widths also fit the header texts.
    std::vector<std::vector<std::string>> rows{kHeader};
    for (const TTaskStatusLine& line : lines) rows.push_back(Fields(line));
    if (format == TStatusFormat::Csv) {
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + CsvField(row[i]);
            out += "\r\n";
        }
        return out;
    }
    // Aligned columns; the last (the problem) runs to the end of the line, on one line.
    std::vector<size_t> widths(kHeader.size(), 0);
    for (auto& row : rows) {
        // Line breaks in the last column are flattened and its width is never measured, since it
        // is not padded.
        row.back() = ReplaceAll(ReplaceAll(row.back(), "\r", " "), "\n", " ");
        for (size_t i = 0; i + 1 < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string text;
        for (size_t i = 0; i < row.size(); ++i)
            text += i + 1 < row.size() ? row[i] + std::string(widths[i] - row[i].size() + 2, ' ')
                                       : row[i];
        // TrimRight drops the padding left when the last field is empty.
        out += TrimRight(text) + "\n";
    }
    return out;
}
