#pragma once

#include <string>
#include <vector>

#include "common/DateTime.h"
#include "timeclock/Api12Types.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/SwipeClockEEData.h"
#include "timeclock/export/EEExportOptions.h"
#include "timeclock/export/PlannedActions.h"
#include "timeclock/export/SwipeCustomFields.h"

// The one table of the fields a site (TimeWorks Plus) record is written with: for each field
// what the payroll sends, whether a blank payroll value is sent (it then clears the time clock
// value) or left alone, and where the time clock's current value is read. The comparison and
// the request both come from it, so that what is planned is exactly what is sent.

enum class TSiteFieldKind { Text, Date, Rate, YesNo };

struct TSiteField {
    std::string Label;   // as shown to the operator
    std::string Target;  // the service's field name
    TSiteFieldKind Kind = TSiteFieldKind::Text;
    bool Sent = false;  // the payroll side gives a value that the rule sends
    std::string Value;  // as sent
    TDateTime Effective;
    bool Private = false;   // shown masked
    bool OldKnown = false;  // the current value was read (record or time card report)
    std::string Old;        // the current value as read
    double OldRate = 0;     // Rate fields
};

// The fields of the current payroll employee. record: the time clock record (nullptr for a
// new one); custom: its row of the time card report (nullptr when it has none); "now" dates
// the fields that take effect at once.
std::vector<TSiteField> EvaluateSiteFields(ISwipeClockEEData& ee, const TEEExportOptions& options,
                                           const TXMLEmployees* record,
                                           const TSwipeCustomFieldsRow* custom, bool sendPassword,
                                           TDateTime now);

// The current value is known and differs from the value sent.
bool SiteFieldChanges(const TSiteField& field);

// The planned change of a field: shown values (masked where private), and what is sent.
TChangedFieldRec SiteFieldChange(const TSiteField& field);

// A yes/no value in any usual form (Y/N, 1/0, yes/no, true/false, any case); fails on
// anything else, naming the field.
bool ReadYesNoValue(const std::string& text, const std::string& label);

// The fields an update sends: exactly the planned changes that name a target.
std::vector<FieldToUpdate> FieldsOfChanges(const TChangedFieldRecs& changes);
