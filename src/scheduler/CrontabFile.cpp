#include "scheduler/CrontabFile.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "scheduler/CronExpression.h"

namespace {

const std::string kBegin = "# velmora-tw-import task: ";
const std::string kEnd = "# velmora-tw-import end: ";
const std::string kDisabledPrefix = "#disabled# ";
const std::string kOutput = " >/dev/null 2>&1";

std::string ShellQuote(const std::string& value) {
    return "'" + ReplaceAll(value, "'", "'\\''") + "'";
}

// The value of a "# key: value" line, or nothing.
std::optional<std::string> MetaValue(const std::string& line, const std::string& key) {
    std::string prefix = "# " + key + ": ";
    if (StartsWith(line, prefix, true)) return line.substr(prefix.size());
    if (line == "# " + key + ":") return std::string();
    return std::nullopt;
}

// Parses the lines of one block (without its markers) into the item.
void ParseBlockLine(TCrontabItem& item, const std::string& line) {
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
    } else if (auto v = MetaValue(line, "flags")) {
        for (const std::string& flag : SplitString(*v, ' ')) {
            if (flag == "disabled") item.Disabled = true;
            if (flag == "run-only-if-logged-on") item.RunOnlyIfLoggedOn = true;
        }
    } else {
        std::string job = line;
        bool commented = StartsWith(job, kDisabledPrefix, true);
        if (commented) job = job.substr(kDisabledPrefix.size());
        std::string schedule, command;
        if (SplitCronJobLine(job, schedule, command))
            item.Schedule = schedule;  // the job line, possibly edited by hand, is the schedule
        else
            item.Other.push_back(line);
    }
}

}  // namespace

void TCrontabFile::CheckValue(const std::string& what, const std::string& value) {
    for (unsigned char c : value)
        if (c < ' ' || c == 0x7F || c == '%')
            throw EqzException(Format(
                "The %s \"%s\" cannot be kept in a crontab: it contains a line break, a control "
                "character or \"%%\"",
                what, ReplaceAll(ReplaceAll(value, "\r", " "), "\n", " ")));
}

std::string TCrontabFile::JobLine(const TCrontabItem& item) {
    CheckValue("program path", item.ApplicationName);
    CheckValue("parameter", item.Parameters);
    CheckValue("schedule", item.Schedule);
    TCronExpression::Parse(item.Schedule);
    std::string line = item.Schedule + " " + ShellQuote(item.ApplicationName);
    if (!item.Parameters.empty()) line += " " + ShellQuote(item.Parameters);
    return line + kOutput;
}

TCrontabFile TCrontabFile::Parse(std::string_view text) {
    std::vector<std::string> lines = SplitString(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();

    TCrontabFile file;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (StartsWith(line, kBegin, true)) {
            std::string name = line.substr(kBegin.size());
            size_t end = i + 1;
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
        file.entries_.push_back({std::nullopt, line});
    }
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
        for (const std::string& other : item.Other) out += other + "\n";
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

const TCrontabItem* TCrontabFile::Find(const std::string& name) const {
    for (const TEntry& entry : entries_)
        if (entry.Item && SameText(entry.Item->Name, name)) return &*entry.Item;
    return nullptr;
}

void TCrontabFile::Put(const TCrontabItem& item) {
    for (TEntry& entry : entries_) {
        if (entry.Item && SameText(entry.Item->Name, item.Name)) {
            entry.Item = item;
            return;
        }
    }
    entries_.push_back({item, {}});
}

bool TCrontabFile::Remove(const std::string& name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->Item && SameText(it->Item->Name, name)) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}
