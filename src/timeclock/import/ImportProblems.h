#pragma once

#include <map>
#include <string>
#include <vector>

#include "log/Logger.h"

// What the check before sending found, and what it means for the import: an error stops it
// (nothing is sent), a warning lets it go on once the operator knows, a note changes nothing.
enum class TProblemSeverity { Error, Warning, Note };

// One problem of a pay period, always tied to the employee and the date it belongs to.
struct TImportProblem {
    TProblemSeverity Severity = TProblemSeverity::Error;
    std::string EECode;
    std::string Name;   // first and last name, as far as the card holds them
    std::string Date;   // yyyy-mm-dd of the punch or line ("" only when the card has none)
    std::string Where;  // the card and punch or line, counted from 1
    std::string What;
    int Occurrences = 1;  // lines with the same problem (first one named above)
};

// Every problem of one conversion, in the order found. Problems given a key are listed once:
// a repeat only counts (an untranslatable category on hundreds of lines is one problem).
class TImportProblems {
  public:
    void Add(TImportProblem problem);
    void Add(const std::string& key, TImportProblem problem);

    const std::vector<TImportProblem>& Items() const { return items_; }
    int Count(TProblemSeverity severity) const;
    bool HasErrors() const { return Count(TProblemSeverity::Error) > 0; }
    bool Empty() const { return items_.empty(); }
    // "2 errors, 1 warning, 0 notes"
    std::string Summary() const;

  private:
    std::vector<TImportProblem> items_;
    std::map<std::string, size_t> keyed_;
};

const char* SeverityName(TProblemSeverity severity);  // "Error", "Warning", "Note"
// "employee 1001 Ann Lee, 2026-12-03, card 2, punch 1: <what> (3 lines)"
std::string ProblemDescription(const TImportProblem& problem);
// The description after the severity: "Warning: employee 1001 ..."
std::string ProblemText(const TImportProblem& problem);
// One line per problem, errors first, then warnings, then notes.
std::string ProblemsText(const TImportProblems& problems);

// Lists every problem in one log block "Checking the import before sending": errors as errors,
// warnings as warnings, notes as events, and the counts as context.
void LogImportProblems(ICommonLogger& logger, const TImportProblems& problems);
