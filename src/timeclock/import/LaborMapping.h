#pragma once

#include <string>
#include <utility>
#include <vector>

#include "log/Logger.h"

// Which TimeWorks value fills each payroll labor field of an import line. A classic spec is
// one of the letters X, Y, Z (the punch's labor prompts), D, L, S (the employee's home
// department, location, supervisor); a TimeWorks Plus spec is one of the three home
// identifiers below or the name of a line variable. An empty spec leaves the field empty.
struct TSwipeClockLaborMapping {
    std::string DepartmentField;
    std::string JobField;
    std::string ShiftField;
    std::string DivisionField;
    std::string BranchField;
    std::string RateCodeField;
    std::string TeamField;
    std::string WorkCompField;
    int DatabaseType = 0;  // 0 classic TimeWorks, 1 TimeWorks Plus

    bool operator==(const TSwipeClockLaborMapping&) const = default;
};

// Lines name=E/D code, one per mapped numeric prompt (I, J, K on classic sites, numeric line
// variables on TimeWorks Plus).
using TSwipeClockNumericMapping = std::string;

// The TimeWorks Plus identifiers of the employee's home values.
extern const char* const kHomeDepartmentFieldId;
extern const char* const kHomeLocationFieldId;
extern const char* const kHomeSupervisorFieldId;

// The home identifiers as "<Home Department>" etc.; any other spec unchanged.
std::string ConvEEFieldsToReadable(const std::string& spec);

std::string DescribeLaborMapping(const TSwipeClockLaborMapping& mapping);
std::string DescribeNumericMapping(const TSwipeClockNumericMapping& mapping);
void LogLaborMapping(ICommonLogger& logger, const TSwipeClockLaborMapping& mapping);
void LogNumericMapping(ICommonLogger& logger, const TSwipeClockNumericMapping& mapping);

struct TNumericMappingItem {
    std::string Name;    // the prompt or variable name
    std::string EDCode;  // as written
};
// The mapping's lines in order; blank lines are left out.
std::vector<TNumericMappingItem> ParseNumericMapping(const TSwipeClockNumericMapping& mapping);
// The code of the first line whose trimmed name equals `name` without regard to case.
bool FindNumericMapping(const std::vector<TNumericMappingItem>& items, const std::string& name,
                        std::string& edCode);
