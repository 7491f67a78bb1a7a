/*
 * Collects the problems found before sending and renders them as counts, one-line texts or log
 * entries grouped by severity, errors first. items_ keeps every problem in the order found, while
 * keyed_ maps each key to the index of its entry in items_, so a keyed repeat finds its first
 * entry and only counts.
 */
#include "timeclock/import/ImportProblems.h"

#include "common/TextUtils.h"

void TImportProblems::Add(TImportProblem problem) {
    items_.push_back(std::move(problem));
}

// The key is stored with the index the new item is about to take, before the push. On a repeat the
// passed problem is dropped and the first entry's Occurrences goes up by one, whatever Occurrences
// the repeat carried. Example: three adds under one key leave one item with Occurrences 3.
void TImportProblems::Add(const std::string& key, TImportProblem problem) {
    auto [it, added] = keyed_.emplace(key, items_.size());
    if (added)
        items_.push_back(std::move(problem));
    else
        ++items_[it->second].Occurrences;
}

// Scans every item on each call, and HasErrors and Summary call it again.
int TImportProblems::Count(TProblemSeverity severity) const {
    int count = 0;
    for (const auto& problem : items_)
        if (problem.Severity == severity) ++count;
    return count;
}

namespace {

std::string Counted(int count, const char* word) {
    return Format("%d %s%s", count, word, count == 1 ? "" : "s");
}

}  // namespace

std::string TImportProblems::Summary() const {
    return Counted(Count(TProblemSeverity::Error), "error") + ", " +
           Counted(Count(TProblemSeverity::Warning), "warning") + ", " +
           Counted(Count(TProblemSeverity::Note), "note");
}

const char* SeverityName(TProblemSeverity severity) {
    switch (severity) {
        case TProblemSeverity::Error:
            return "Error";
        case TProblemSeverity::Warning:
            return "Warning";
        case TProblemSeverity::Note:
            return "Note";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

std::string ProblemDescription(const TImportProblem& problem) {
    // Trimmed so that a missing code or name leaves no stray space: code "1001" with no name gives
    // "employee 1001".
    std::string text = Trim("employee " + problem.EECode + " " + problem.Name);
    if (!problem.Date.empty()) text += ", " + problem.Date;
    if (!problem.Where.empty()) text += ", " + problem.Where;
    text += ": " + problem.What;
    if (problem.Occurrences > 1) text += Format(" (%d lines)", problem.Occurrences);
    return text;
}

std::string ProblemText(const TImportProblem& problem) {
    return std::string(SeverityName(problem.Severity)) + ": " + ProblemDescription(problem);
}

// One pass per severity keeps the found order within each group, and each line ends in CR LF.
std::string ProblemsText(const TImportProblems& problems) {
    std::string text;
    for (TProblemSeverity severity :
         {TProblemSeverity::Error, TProblemSeverity::Warning, TProblemSeverity::Note})
        for (const auto& problem : problems.Items())
            if (problem.Severity == severity) text += ProblemText(problem) + "\r\n";
    return text;
}

void LogImportProblems(ICommonLogger& logger, const TImportProblems& problems) {
    TLogBlockScope block(logger, "Checking the import before sending");
    logger.LogContextItem("Errors", std::to_string(problems.Count(TProblemSeverity::Error)));
    logger.LogContextItem("Warnings", std::to_string(problems.Count(TProblemSeverity::Warning)));
    logger.LogContextItem("Notes", std::to_string(problems.Count(TProblemSeverity::Note)));
    for (TProblemSeverity severity :
         {TProblemSeverity::Error, TProblemSeverity::Warning, TProblemSeverity::Note})
        for (const auto& problem : problems.Items()) {
            if (problem.Severity != severity) continue;
            // The kind of an error or warning message says what it is; an event does not.
            if (severity == TProblemSeverity::Error)
                logger.LogError(ProblemDescription(problem));
            else if (severity == TProblemSeverity::Warning)
                logger.LogWarning(ProblemDescription(problem));
            else
                logger.LogEvent(ProblemText(problem));
        }
    // Logged after the counts, so an empty check still leaves a line in the block.
    if (problems.Empty()) logger.LogEvent("No problems found");
}
