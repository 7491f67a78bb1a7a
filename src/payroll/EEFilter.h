#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "common/Settings.h"
#include "log/Logger.h"
#include "payroll/MemTable.h"

// Distinct texts in the order added; membership is exact and case-sensitive. Adding and
// looking up go through a hash index, so adding k texts costs O(k). Two sets are equal when
// they hold the same texts in the same order (the order is what gets stored and shown).
class TStringSet {
  public:
    void Add(const std::string& text);
    bool Contains(const std::string& text) const;
    const std::vector<std::string>& Items() const { return items_; }
    size_t Size() const { return items_.size(); }
    bool operator==(const TStringSet& other) const { return items_ == other.items_; }

  private:
    std::vector<std::string> items_;
    std::unordered_set<std::string> index_;  // the same texts as items_
};

struct TCodesFilter {
    TStringSet Codes;
    bool Use = false;
    bool operator==(const TCodesFilter&) const = default;
};

struct TEESalaryFilter {
    bool Salaried = false;  // true keeps salaried employees, false hourly ones
    bool Use = false;
    bool operator==(const TEESalaryFilter&) const = default;
    uint16_t Packed() const {
        return static_cast<uint16_t>((Use ? 1 : 0) << 8 | (Salaried ? 1 : 0));
    }
};

using TStringArray = std::vector<std::string>;
using TDBDTFilterItems = std::vector<TStringArray>;

struct TDBDTFilter {
    char Level = '1';        // '1' division ... '4' down to team
    TDBDTFilterItems Items;  // each item holds Level codes; an empty code matches any
    bool Use = false;
    bool operator==(const TDBDTFilter&) const = default;
};

struct TEEFilter {
    TCodesFilter EEStatus;
    TCodesFilter EEPositionStatus;
    TEESalaryFilter EESalary;
    TDBDTFilter DBDT;
    bool operator==(const TEEFilter&) const = default;
};

// Settings keys under prefix + "EEFilter\..." (no backslash before an empty prefix).
TEEFilter LoadEEFilter(IqzSettings& settings, const std::string& prefix);
void SaveEEFilter(const TEEFilter& filter, IqzSettings& settings, const std::string& prefix);
TCodesFilter LoadCodesFilter(IqzSettings& settings, const std::string& prefix);
void SaveCodesFilter(const TCodesFilter& filter, IqzSettings& settings, const std::string& prefix);
TEESalaryFilter LoadEESalaryFilter(IqzSettings& settings, const std::string& prefix);
void SaveEESalaryFilter(const TEESalaryFilter& filter, IqzSettings& settings,
                        const std::string& prefix);
// An invalid stored filter loads as an unused one at level "1" without items.
TDBDTFilter LoadDBDTFilter(IqzSettings& settings, const std::string& prefix);
void SaveDBDTFilter(const TDBDTFilter& filter, IqzSettings& settings, const std::string& prefix);

// The employee at the current row of the table (columns of the employee list).
bool AcceptedByFilter(ICommonLogger& logger, const TMemTable& employee, const TEEFilter& filter);
bool AcceptedByDBDTFilter(const TMemTable& employee, const TDBDTFilter& filter);

void LogEEFilter(ICommonLogger& logger, const TEEFilter& filter);
std::string DescribeEEFilter(const TEEFilter& filter);
void LogCodesFilter(ICommonLogger& logger, const TCodesFilter& filter, const std::string& caption,
                    const std::string& codeTable);
std::string DescribeCodesFilter(const TCodesFilter& filter, const std::string& caption,
                                const std::string& codeTable);
void LogEESalaryFilter(ICommonLogger& logger, const TEESalaryFilter& filter);
std::string DescribeEESalaryFilter(const TEESalaryFilter& filter);
void LogDBDTFilter(ICommonLogger& logger, const TDBDTFilter& filter);
std::string DescribeDBDTFilter(const TDBDTFilter& filter);

// Each code replaced by its name in the code table ("???" when missing).
std::vector<std::string> StrSetOfCodesToNames(const TStringSet& codes,
                                              const std::string& codeTable);
// "Division", "Branch", "Department" or "Team" for '1' to '4'.
std::string DBDTLevelName(char level);
