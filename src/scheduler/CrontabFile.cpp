/*
 * Reads and writes the user's crontab as a sequence of entries: a line of the user's, kept
 * verbatim, or a block of this program parsed into a TCrontabItem. Parse finds each block by its
 * begin and end markers and feeds every inner line to ParseBlockLine. Render writes the user's
 * lines back unchanged and rebuilds each block from its item, taking the job line from JobLine.
 * index_ maps upper-cased names to entry positions, and Reindex must rebuild it whenever the
 * positions shift.
 */
#include "scheduler/CrontabFile.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "scheduler/CronExpression.h"

namespace {

const std::string kBegin = "# velmora-tw-import task: ";
const std::string kEnd = "# velmora-tw-import end: ";
const std::string kDisabledPrefix = "#disabled# ";
const std::string kDiscarded = "/dev/null";

// Single quotes for the shell, then "%" escaped for cron (which removes the backslash).
std::string ShellQuote(const std::string& value) {
    // it's 50% becomes 'it'\''s 50\%': the quote closes, an escaped quote follows and the quote
    // reopens. Cron turns \% back into % before the shell sees it.
    return "'" + ReplaceAll(ReplaceAll(value, "'", "'\\''"), "%", "\\%") + "'";
}

// Whether a job line runs this item's program: its command names the item's parameters.
bool IsOwnJobCommand(const TCrontabItem& item, const std::string& command) {
    if (item.Parameters.empty()) return true;  // nothing better to tell it by
    // Looks for the parameters exactly as JobLine quotes them; a job line whose quoting was
    // changed by hand is kept in Other.
    return command.find(ShellQuote(item.Parameters)) != std::string::npos;
}

// The value of a "# key: value" line, or nothing.
std::optional<std::string> MetaValue(const std::string& line, const std::string& key) {
    std::string prefix = "# " + key + ": ";
    if (StartsWith(line, prefix, true)) return line.substr(prefix.size());
    // Render writes "# key: " with a trailing space when the value is empty; this also accepts the
    // line after that space has been trimmed.
    if (line == "# " + key + ":") return std::string();
    return std::nullopt;
}

// Parses the lines of one block (without its markers) into the item.
void ParseBlockLine(TCrontabItem& item, const std::string& line) {
    // A repeated key overwrites the earlier value, except environment, which collects every entry.
    if (auto v = MetaValue(line, "application")) {
        item.ApplicationName = *v;
    } else if (auto v = MetaValue(line, "parameters")) {
        item.Parameters = *v;
    } else if (auto v = MetaValue(line, "comment")) {
        item.Comment = *v;
    } else if (auto v = MetaValue(line, "account")) {
        item.AccountName = *v;
    } else if (auto v = MetaValue(line, "creator")) {
        item.Creator = *v;
    } else if (auto v = MetaValue(line, "output")) {
        item.OutputFile = *v;
    } else if (auto v = MetaValue(line, "schedule-set")) {
        item.ScheduleSet = *v;
    } else if (auto v = MetaValue(line, "environment")) {
        // An environment line that is not a NAME=value pair is kept verbatim in Other rather than
        // dropped.
        if (TCrontabFile::IsEnvironmentEntry(*v))
            item.Environment.push_back(*v);
        else
            item.Other.push_back(line);
    } else if (auto v = MetaValue(line, "flags")) {
        // Flags other than these two are ignored, so they are gone once the block is rendered.
        for (const std::string& flag : SplitString(*v, ' ')) {
            if (flag == "disabled") item.Disabled = true;
            if (flag == "run-only-if-logged-on") item.RunOnlyIfLoggedOn = true;
        }
    } else {
        std::string job = line;
        // The disabled prefix is stripped only to recognise the job line; Disabled itself comes
        // from the flags line.
        bool commented = StartsWith(job, kDisabledPrefix, true);
        if (commented) job = job.substr(kDisabledPrefix.size());
        std::string schedule, command;
        // The job line, possibly edited by hand, is the schedule; job lines that run
        // something else were added by the user and are kept as they are.
        if (item.Schedule.empty() && SplitCronJobLine(job, schedule, command) &&
            IsOwnJobCommand(item, command))
            item.Schedule = schedule;
        else
            item.Other.push_back(line);
    }
}

}  // namespace

void TCrontabFile::CheckValue(const std::string& what, const std::string& value) {
    bool bad = value.find("\\%") != std::string::npos;
    // Tab counts as a control character here, unlike in TCronExpression::Parse.
    for (unsigned char c : value)
        if (c < ' ' || c == 0x7F) bad = true;
    if (bad)
        throw EqzException(
            Format("The %s \"%s\" cannot be kept in a crontab: it contains a line break, a control "
                   "character or \"\\%%\"",
                   what, ReplaceAll(ReplaceAll(value, "\r", " "), "\n", " ")));
}

bool TCrontabFile::IsEnvironmentEntry(const std::string& entry) {
    size_t eq = entry.find('=');
    // The name must be non-empty, start with a letter or underscore, and use digits only after its
    // first character. "A1=x" passes; "1A=x" and "=x" do not. The value after the first = may be
    // anything, because JobLine quotes it.
    if (eq == 0 || eq == std::string::npos) return false;
    for (size_t i = 0; i < eq; ++i) {
        char c = entry[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::string TCrontabFile::JobLine(const TCrontabItem& item) {
    CheckValue("program path", item.ApplicationName);
    CheckValue("parameter", item.Parameters);
    CheckValue("schedule", item.Schedule);
    CheckValue("output file", item.OutputFile);
    // Called for its exception on an invalid schedule; the result is not used.
    TCronExpression::Parse(item.Schedule);
    if (item.Schedule.find('%') != std::string::npos)
        throw EqzException(Format("The schedule \"%s\" is not valid", item.Schedule));
    std::string program;
    for (const std::string& entry : item.Environment) {
        CheckValue("environment value", entry);
        if (!IsEnvironmentEntry(entry))
            throw EqzException(Format("\"%s\" is not an environment value", entry));
        size_t eq = entry.find('=');
        // Each entry becomes NAME='value' plus a space, a prefix assignment that the shell applies
        // to the program's environment only.
        program += entry.substr(0, eq + 1) + ShellQuote(entry.substr(eq + 1)) + " ";
    }
    program += ShellQuote(item.ApplicationName);
    if (!item.Parameters.empty()) program += " " + ShellQuote(item.Parameters);
    // Without an output file the line reads, e.g., 0 2 * * * 'prog' 'arg' >/dev/null 2>&1.
    if (item.OutputFile.empty()) return item.Schedule + " " + program + " >" + kDiscarded + " 2>&1";
    // The start time and the exit code frame whatever the program (or the shell, when the
    // program cannot be started) writes, so every start leaves a trace.
    return item.Schedule + " { date '+\\%Y-\\%m-\\%d \\%H:\\%M:\\%S started'; " + program +
           "; echo \"exit code $?\"; } >>" + ShellQuote(item.OutputFile) + " 2>&1";
}

void TCrontabFile::CheckJobLineLength(const TCrontabItem& item) {
    // The longest line cron's parser takes whole (its command buffer).
    constexpr size_t kMaxJobLine = 1000;
    // The "#disabled# " prefix is counted too, because Render writes it on the same line.
    size_t length = JobLine(item).size() + (item.Disabled ? kDisabledPrefix.size() : 0);
    if (length > kMaxJobLine)
        throw EqzException(
            Format("The job line of %s would be %d characters long; a crontab line "
                   "holds at most %d. Shorten the folder paths of the program, "
                   "its tasks and its settings",
                   item.Name, static_cast<int>(length), static_cast<int>(kMaxJobLine)));
}

TCrontabFile TCrontabFile::Parse(std::string_view text) {
    std::vector<std::string> lines = SplitString(text, '\n');
    // A final line break yields one empty last element. It is dropped so that Render, which ends
    // every line with a break, gives back the same text.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();

    TCrontabFile file;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (StartsWith(line, kBegin, true)) {
            std::string name = line.substr(kBegin.size());
            size_t end = i + 1;
            // The search stops at the matching end or at the next begin marker, so blocks never
            // nest or overlap. The end marker must repeat the name exactly.
            while (end < lines.size() && lines[end] != kEnd + name &&
                   !StartsWith(lines[end], kBegin, true))
                ++end;
            if (end < lines.size() && lines[end] == kEnd + name) {
                TCrontabItem item;
                item.Name = name;
                for (size_t j = i + 1; j < end; ++j) ParseBlockLine(item, lines[j]);
                file.entries_.push_back({item, {}});
                i = end;
                continue;
            }
            // A block without its end is not trusted to be ours: left as the user's lines.
        }
        // Also reached for a begin marker without a matching end. The lines after it are then
        // scanned one by one again, so a later complete block is still recognised.
        file.entries_.push_back({std::nullopt, line});
    }
    // When several blocks share a name, map::emplace keeps only the first in the index, so Find,
    // Put and Remove act on that one.
    file.Reindex();
    return file;
}

std::string TCrontabFile::Render() const {
    std::string out;
    for (const TEntry& entry : entries_) {
        if (!entry.Item) {
            out += entry.Line + "\n";
            continue;
        }
        const TCrontabItem& item = *entry.Item;
        // Any failed check raises EqzException for the whole render. Comment, AccountName and
        // Creator are not checked; meta strips their control characters instead.
        CheckValue("task name", item.Name);
        CheckValue("program path", item.ApplicationName);
        CheckValue("parameter", item.Parameters);
        std::string flags;
        if (item.Disabled) flags += "disabled";
        if (item.RunOnlyIfLoggedOn)
            flags += std::string(flags.empty() ? "" : " ") + "run-only-if-logged-on";
        out += kBegin + item.Name + "\n";
        auto meta = [&](const std::string& key, const std::string& value) {
            std::string clean;
            for (unsigned char c : value)
                if (c >= ' ' && c != 0x7F) clean += static_cast<char>(c);
            out += "# " + key + ": " + clean + "\n";
        };
        meta("application", item.ApplicationName);
        meta("parameters", item.Parameters);
        meta("comment", item.Comment);
        meta("account", item.AccountName);
        meta("creator", item.Creator);
        meta("flags", flags);
        // The output and schedule-set lines appear only when set; the other keys are always
        // written, even when empty.
        if (!item.OutputFile.empty()) meta("output", item.OutputFile);
        if (!item.ScheduleSet.empty()) meta("schedule-set", item.ScheduleSet);
        for (const std::string& entry : item.Environment) meta("environment", entry);
        for (const std::string& other : item.Other) out += other + "\n";
        // An item without a schedule gets no job line. A disabled item keeps its job line behind
        // the prefix, which ParseBlockLine strips again.
        if (!item.Schedule.empty())
            out += (item.Disabled ? kDisabledPrefix : "") + JobLine(item) + "\n";
        out += kEnd + item.Name + "\n";
    }
    return out;
}

std::vector<std::string> TCrontabFile::ItemNames() const {
    std::vector<std::string> names;
    for (const TEntry& entry : entries_)
        if (entry.Item) names.push_back(entry.Item->Name);
    return names;
}

// Needed after anything that shifts entry positions, as Remove does.
void TCrontabFile::Reindex() {
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Item) index_.emplace(UpperCase(entries_[i].Item->Name), i);
}

const TCrontabItem* TCrontabFile::Find(const std::string& name) const {
    auto found = index_.find(UpperCase(name));
    // The pointer points into entries_; a later Put that appends, or any Remove, invalidates it.
    return found == index_.end() ? nullptr : &*entries_[found->second].Item;
}

void TCrontabFile::Put(const TCrontabItem& item) {
    auto found = index_.find(UpperCase(item.Name));
    if (found != index_.end()) {
        // Replaces the whole item, including its Other lines, and keeps its place among the user's
        // lines.
        entries_[found->second].Item = item;
        return;
    }
    entries_.push_back({item, {}});
    index_.emplace(UpperCase(item.Name), entries_.size() - 1);
}

bool TCrontabFile::Remove(const std::string& name) {
    auto found = index_.find(UpperCase(name));
    if (found == index_.end()) return false;
    auto at = entries_.begin() + static_cast<std::ptrdiff_t>(found->second);
    // Lines the user added inside the block stay where the block was.
    std::vector<std::string> kept = at->Item->Other;
    at = entries_.erase(at);
    // insert returns the new line's position; stepping one past it keeps the kept lines in their
    // original order.
    for (const std::string& line : kept) at = entries_.insert(at, TEntry{std::nullopt, line}) + 1;
    Reindex();
    return true;
}
