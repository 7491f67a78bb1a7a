#pragma once

#include <string>
#include <vector>

#include "common/DateTime.h"
#include "timeclock/Api12Types.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/SwipeClockEEData.h"
#include "timeclock/SwipeClockEmployeeValues.h"
#include "timeclock/export/EEExportOptions.h"
#include "timeclock/export/PlannedActions.h"
#include "timeclock/export/SwipeCustomFields.h"

TSwipeClockEEOptions ToSwipeClockEEOptions(const TEEExportOptions& options);

// The text shown in place of a web password in change records: passwords never reach a log.
inline constexpr const char* kHiddenPassword = "********";

// The end date the time clock record should carry: the termination date ("yyyy/mm/dd") when it
// is set and the employee is not active; otherwise blank.
std::string ExpectedEndDate(ISwipeClockEEData& ee);

// The change list of one time clock record against the current payroll employee, in the
// order the operator sees it. customRow is the site-mode custom-fields row of the code
// (nullptr when there is none, or in consolidated mode). In site mode each change also names
// what the update sends (dated "now" unless the field has its own date): the update sends
// exactly these, so an employee without a report row that is updated gets its uncompared fields
// listed as changes with an unknown old value.
TChangedFieldRecs CompareFields(const TXMLEmployees& record, ISwipeClockEEData& ee,
                                const TEEExportOptions& options, bool consolidated,
                                const TSwipeCustomFieldsRow* customRow, TDateTime now = Now());

// The fields a site-mode create sends for the current payroll employee.
std::vector<FieldToUpdate> BuildUpdateEmployeeFields(ISwipeClockEEData& ee,
                                                     const TEEExportOptions& options,
                                                     bool sendPassword,
                                                     IClockPtr clock = SystemClock());

// Fails naming the employee and the field when TimeWorks could not take one of the fields of a
// site-mode create or update (values are not shown: they may be private).
void CheckSiteFieldsSendable(const std::string& code, const std::vector<FieldToUpdate>& fields);
