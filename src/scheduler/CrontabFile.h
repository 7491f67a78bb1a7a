#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One work item as this program keeps it in the user's crontab: a block of lines between
//   # velmora-tw-import task: <name>
//   # velmora-tw-import end: <name>
// holding "# key: value" lines (application, parameters, comment, account, creator, flags,
// output, environment, schedule-set) and, when the item has a schedule, its job line; a disabled
// item keeps the job line commented out with "#disabled# ". Lines of the block that are none of
// these (other job lines too) are kept.
struct TCrontabItem {
    std::string Name;
    std::string ApplicationName;
    std::string Parameters;
    std::string Comment;
    std::string AccountName;
    std::string Creator;
    bool Disabled = false;
    bool RunOnlyIfLoggedOn = false;
    std::string OutputFile;                // where a job appends its output; empty: discarded
    std::vector<std::string> Environment;  // NAME=value pairs set for the program
    std::string Schedule;                  // a cron expression; empty: no schedule
    // When the schedule was last set or the item enabled (local time, yyyy-mm-ddThh:nn:ss):
    // starts due before then were never expected. Empty: not known (an older block).
    std::string ScheduleSet;
    std::vector<std::string> Other;  // unknown lines inside the block, kept as they are
};

// The user's crontab as lines that belong to nobody but the user and the blocks of this
// program, in their order. Rendering what was parsed gives the same text, except that the
// blocks are written in their normal form and the text ends with a line break.
class TCrontabFile {
  public:
    static TCrontabFile Parse(std::string_view text);
    std::string Render() const;

    std::vector<std::string> ItemNames() const;
    // Names compare ignoring case.
    const TCrontabItem* Find(const std::string& name) const;
    // Replaces the item of that name where it stands, or appends it.
    void Put(const TCrontabItem& item);
    // False when there was no such item. Lines of the user's inside its block are kept as
    // the user's own lines where the block was.
    bool Remove(const std::string& name);

    // The job line of an item: the schedule, then a command that appends the start time, the
    // program's output and its exit code to the output file (or discards the output): the
    // environment and the application and parameters single-quoted, "%" escaped for cron.
    // Raises EqzException when a value cannot be put on a crontab line.
    static std::string JobLine(const TCrontabItem& item);
    // Raises EqzException when the item's job line is longer than cron reads (1,000
    // characters): cron would cut it and run what is left.
    static void CheckJobLineLength(const TCrontabItem& item);
    // Refuses line breaks and other control characters (every value), and a backslash before
    // "%" (values of the job line, where cron would take the "%" as a line break).
    static void CheckValue(const std::string& what, const std::string& value);
    // Whether an environment entry is a NAME=value pair a shell takes as an assignment.
    static bool IsEnvironmentEntry(const std::string& entry);

  private:
    struct TEntry {
        std::optional<TCrontabItem> Item;  // a block of ours, or
        std::string Line;                  // a line of the user's
    };
    void Reindex();

    std::vector<TEntry> entries_;
    std::map<std::string, size_t> index_;  // upper-case item name -> its entry
};
