#pragma once

#include <string>
#include <utility>
#include <vector>

#include "log/Logger.h"
#include "timeclock/SwipeClockEEData.h"

// The payroll side of the employee export as the synchronizer reads it: the company's
// employees one at a time (the "current" employee of ISwipeClockEEData), found by code through
// an index, and tested against the export's employee filter.
class IExportPayroll : public ISwipeClockEEData {
  public:
    virtual int EmployeeCount() = 0;
    // Makes employee `index` (0 .. EmployeeCount() - 1, table order) the current one.
    virtual void MoveToEmployee(int index) = 0;
    // Makes the first employee whose trimmed CUSTOM_EMPLOYEE_NUMBER equals the trimmed code
    // (exactly) the current one; false when there is none.
    virtual bool LocateEE(const std::string& code) = 0;
    // Whether the current employee passes the export's filter (logs a debug line).
    virtual bool AcceptedByFilter(ICommonLogger& logger) = 0;
    // The filter as context items.
    virtual void LogFilter(ICommonLogger& logger) = 0;
    // Values of the current employee that the payroll sent but that could not be read, as
    // (column, text as sent); their columns read as blank.
    virtual std::vector<std::pair<std::string, std::string>> UnreadableFields() { return {}; }
};

// Active in payroll: CURRENT_TERMINATION_CODE is "A".
inline bool IsActiveEmployee(ISwipeClockEEData& ee) {
    return ee.FieldText("CURRENT_TERMINATION_CODE") == "A";
}
