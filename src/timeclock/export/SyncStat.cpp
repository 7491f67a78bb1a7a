/*
 * Turns an export's counts into one status line: a prefix chosen by errors and changes, then the
 * nonzero counts with errors first.
 */
#include "timeclock/export/SyncStat.h"

#include <vector>

#include "common/TextUtils.h"

std::string SyncStatToString(const TSyncStat& stat) {
    std::vector<std::string> parts;
    if (stat.Errors > 0)
        parts.push_back(Format("%d %s", stat.Errors, stat.Errors == 1 ? "error" : "errors"));
    if (stat.Created > 0) parts.push_back(Format("%d %s", stat.Created, "created"));
    if (stat.Modified > 0) parts.push_back(Format("%d %s", stat.Modified, "modified"));
    if (stat.Deleted > 0) parts.push_back(Format("%d %s", stat.Deleted, "deleted"));

    // Errors with no changes give "failed", and errors with changes give "partially completed".
    // For example, 1 error and 2 created give "partially completed: 1 error, 2 created".
    const bool didSomething = stat.Created > 0 || stat.Modified > 0 || stat.Deleted > 0;
    std::string prefix;
    if (stat.Errors > 0)
        prefix = didSomething ? "partially completed: " : "failed: ";
    else if (didSomething)
        prefix = "completed: ";
    else
        return "completed: all records were already up to date";
    return prefix + JoinStrings(parts, ", ");
}
