/*
 * Parses a task's job log into start entries and matches them against run folders by time.
 * ReadJobLog reads the tail of the file and begins an entry at each timestamped "started" line. It
 * attaches the following exit-code line and text lines to that entry. StartWithoutRun, StartOfRun
 * and IsStartOfRun then compare entry start times with run start times, using the slack constants
 * below as tolerances.
 */
#include "scheduler/TaskJobLog.h"

#include <filesystem>
#include <fstream>

#include "common/TextUtils.h"

namespace {

// A run folder's time is taken when the run begins, a moment after the job's start line; a run
// that waited for the program to load a large settings store may take longer.
constexpr double kStartToRunDays = 60.0 / 86400.0;

// Only the last 64 KiB are read, so a very long log costs no more to read, and entries before that
// point are not seen.
constexpr std::streamoff kTailBytes = 64 * 1024;
// A run folder is named within a moment of the start the job log records.
constexpr double kStartSlackDays = 5.0 / 86400.0;

// "yyyy-mm-dd hh:nn:ss started..." to its time.
std::optional<TDateTime> StartLineTime(const std::string& line) {
    // Offset 19 is just past the 19-character timestamp, so the line needs at least 27 characters
    // for " started" to fit there.
    if (line.size() < 27 || line.compare(19, 8, " started") != 0) return std::nullopt;
    TDateParts p;
    int64_t v = 0;
    auto num = [&](size_t pos, size_t count, int& out) {
        std::string part = line.substr(pos, count);
        // The digit check comes first, so only plain runs of digits reach the integer parser.
        if (part.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt64(part, v))
            return false;
        out = static_cast<int>(v);
        return true;
    };
    if (line[4] != '-' || line[7] != '-' || line[10] != ' ' || line[13] != ':' || line[16] != ':' ||
        !num(0, 4, p.Year) || !num(5, 2, p.Month) || !num(8, 2, p.Day) || !num(11, 2, p.Hour) ||
        !num(14, 2, p.Minute) || !num(17, 2, p.Second))
        return std::nullopt;
    TDateTime result;
    if (!TryEncodeDateTime(p, result)) return std::nullopt;
    return result;
}

std::optional<int> ExitCodeLine(const std::string& line) {
    const std::string prefix = "exit code ";
    int64_t code = 0;
    if (!StartsWith(line, prefix) || !TryStrToInt64(Trim(line.substr(prefix.size())), code))
        return std::nullopt;
    return static_cast<int>(code);
}

}  // namespace

std::string TaskJobLogFile(const std::string& taskDir) {
    return (std::filesystem::path(taskDir) / "job.log").string();
}

std::vector<TJobLogEntry> ReadJobLog(const std::string& path, size_t maxEntries) {
    std::vector<TJobLogEntry> entries;
    std::ifstream in(path, std::ios::binary);
    if (!in) return entries;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    bool partial = size > kTailBytes;
    in.seekg(partial ? size - kTailBytes : 0);
    std::string line;
    if (partial) std::getline(in, line);  // most likely cut in the middle
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto started = StartLineTime(line)) {
            entries.push_back({*started, Trim(line.substr(19)) == "started now", std::nullopt, {}});
        } else if (!entries.empty()) {
            if (auto code = ExitCodeLine(line))
                entries.back().ExitCode = code;
            else if (!Trim(line).empty())
                entries.back().Lines.push_back(line);
        }
    }
    // Keeps the last maxEntries entries: with maxEntries 10 and 14 parsed, the first 4 are erased.
    if (entries.size() > maxEntries) entries.erase(entries.begin(), entries.end() - maxEntries);
    return entries;
}

std::optional<TJobLogEntry> StartWithoutRun(const std::vector<TJobLogEntry>& log,
                                            const TScheduledTaskResults& runs) {
    if (log.empty()) return std::nullopt;
    const TJobLogEntry& newest = log.back();
    // An entry with no exit code yet does not count, and neither do codes 0 to 2.
    if (!newest.ExitCode || (*newest.ExitCode >= 0 && *newest.ExitCode <= 2)) return std::nullopt;
    for (const auto& run : runs)
        if (run.Started.Value >= newest.Started.Value - kStartSlackDays) return std::nullopt;
    return newest;
}

std::string StartFailureReason(const TJobLogEntry& entry) {
    if (!entry.Lines.empty()) return entry.Lines.back();
    return entry.ExitCode ? Format("exit code %d", *entry.ExitCode) : std::string();
}

bool IsStartOfRun(TDateTime start, TDateTime runStarted) {
    double before = runStarted.Value - start.Value;
    // The run folder may be named up to 5 seconds before the logged start or up to 60 seconds
    // after it. For example, a start at 06:00:00 matches runs named from 05:59:55 to 06:01:00.
    return before >= -kStartSlackDays && before <= kStartToRunDays;
}

const TJobLogEntry* StartOfRun(const std::vector<TJobLogEntry>& log, TDateTime runStarted) {
    // The search runs newest first, so when two starts lie close together the later matching one
    // wins.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (IsStartOfRun(it->Started, runStarted)) return &*it;
    return nullptr;
}
