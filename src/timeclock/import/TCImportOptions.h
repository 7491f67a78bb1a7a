#pragma once

#include <string>

#include "common/Settings.h"
#include "log/Logger.h"
#include "payroll/EEFilter.h"
#include "timeclock/import/LaborMapping.h"

// Which employees of the site are imported: all (0), those whose location is one of the
// branch codes (1), or those whose department is one of the department codes (2). Codes are
// kept upper-case.
struct TSwipeClockEEFilter {
    int Kind = 0;
    TStringSet BranchCodes;
    TStringSet DepartmentCodes;
};

// The rate import option.
enum TRateImportOption {
    riSwipeClockRates = 0,   // hours lines carry the TimeWorks rate
    riDBDTRateOverride = 1,  // the payroll applies its D/B/D/T rate override
    riEmployeePayRates = 2,  // the payroll import uses the employees' pay rates
    riEDRateOverride = 3,    // as 2, and lines get the company's E/D rate overrides
};

// The options of a timeclock import.
struct TTCImportOptions {
    TSwipeClockEEFilter EEFilter;
    bool Summarize = false;
    int RateImport = riSwipeClockRates;
    TSwipeClockLaborMapping LaborMapping;
    bool AllowImportToBatchesWithUserEarningLines = false;
    TSwipeClockNumericMapping NumericMapping;
    bool AutoImportJobCodes = false;
};

// Reads the options under node\SwipeClockOptions\ (no backslash before it when node is
// empty). The database type (0 classic, 1 TimeWorks Plus) chooses which mapping keys are read.
void LoadTCImportOptions(IqzSettings& settings, const std::string& node, int databaseType,
                         TTCImportOptions& options);
// Writes them; the mapping keys of the labor mapping's database type.
void SaveTCImportOptions(const TTCImportOptions& options, IqzSettings& settings,
                         const std::string& node);

std::string DescribeTCImportOptions(const TTCImportOptions& options);
void LogTCImportOptions(ICommonLogger& logger, const TTCImportOptions& options);
// "No filter", "Branches: A, B" or "Departments: A, B".
std::string EEFilterToStr(const TTCImportOptions& options);

// "Use TimeWorks rates" and the like; a value above 3 is a programming error.
std::string RateImportOptionText(int value, const std::string& timeClockName = "TimeWorks");
void LogRateImportOption(ICommonLogger& logger, int value,
                         const std::string& timeClockName = "TimeWorks");
std::string DescribeRateImportOption(int value, const std::string& timeClockName = "TimeWorks");

// The company setting "Consolidated database": one site serves several payroll companies and
// an employee's location is the custom number of the company it belongs to. Kept under
// node\SwipeClockCompanySettings\ConsolidatedDatabase.
struct TExtAppSettings {
    bool ConsolidatedDatabase = false;
};
TExtAppSettings LoadExtAppSettings(IqzSettings& settings, const std::string& node);
void SaveExtAppSettings(const TExtAppSettings& value, IqzSettings& settings,
                        const std::string& node);
void LogExtAppSettings(ICommonLogger& logger, const TExtAppSettings& value);
