/*
 * Turns labor and numeric mappings into readable descriptions and log context items. One table of
 * pointers to members drives both the description and the log of the labor fields, so both list
 * the fields in the same order. The numeric mapping text is parsed into name and code items on
 * every call, and FindNumericMapping searches those items.
 */
#include "timeclock/import/LaborMapping.h"

#include "common/TextUtils.h"
#include "timeclock/import/ImportText.h"

const char* const kHomeDepartmentFieldId = "D-76E2AFDA-2600-4643-B51F-85981947633D";
const char* const kHomeLocationFieldId = "H-76E2AFDA-2600-4643-B51F-85981947633D";
const char* const kHomeSupervisorFieldId = "S-76E2AFDA-2600-4643-B51F-85981947633D";

namespace {

// Field is a pointer to member, so one row reads the same field of any mapping.
struct TLaborFieldLabel {
    std::string TSwipeClockLaborMapping::*Field;
    const char* Description;
    const char* LogName;
};

// The order in which descriptions and logs list the fields.
const TLaborFieldLabel kLaborFieldLabels[] = {
    {&TSwipeClockLaborMapping::DivisionField,
     "  Division field: ", "Labor mapping - division field"},
    {&TSwipeClockLaborMapping::BranchField, "  Branch field: ", "Labor mapping - branch field"},
    {&TSwipeClockLaborMapping::DepartmentField,
     "  Department field: ", "Labor mapping - department field"},
    {&TSwipeClockLaborMapping::TeamField, "  Team field: ", "Labor mapping - team field"},
    {&TSwipeClockLaborMapping::JobField, "  Job field: ", "Labor mapping - job field"},
    {&TSwipeClockLaborMapping::ShiftField, "  Shift field: ", "Labor mapping - shift field"},
    {&TSwipeClockLaborMapping::RateCodeField,
     "  Rate code field: ", "Labor mapping - race code field"},
    {&TSwipeClockLaborMapping::WorkCompField,
     "  Workers's compensation code field: ", "Labor mapping - worker's compensation code field"},
};

}  // namespace

std::string ConvEEFieldsToReadable(const std::string& spec) {
    // Compared whole and case-sensitively; classic letters such as "D" and variable names come
    // back unchanged.
    if (spec == kHomeDepartmentFieldId) return "<Home Department>";
    if (spec == kHomeLocationFieldId) return "<Home Location>";
    if (spec == kHomeSupervisorFieldId) return "<Home Supervisor>";
    return spec;
}

std::string DescribeLaborMapping(const TSwipeClockLaborMapping& mapping) {
    std::string text;
    for (const auto& label : kLaborFieldLabels) {
        const std::string& spec = mapping.*label.Field;
        // An empty spec is left out, and with every spec empty the result is "" with no heading.
        // Example: only JobField "X" gives "Labor mapping:", then "  Job field: X", each line
        // ending in CR LF.
        if (spec.empty()) continue;
        text += label.Description + ConvEEFieldsToReadable(spec) + "\r\n";
    }
    return text.empty() ? text : "Labor mapping:\r\n" + text;
}

std::string DescribeNumericMapping(const TSwipeClockNumericMapping& mapping) {
    std::string text;
    for (const auto& item : ParseNumericMapping(mapping))
        text += "  " + item.Name + " E/D Code: " + item.EDCode + "\r\n";
    return text.empty() ? text : "Numeric mapping:\r\n" + text;
}

void LogLaborMapping(ICommonLogger& logger, const TSwipeClockLaborMapping& mapping) {
    // Unlike the description, the log includes every field, even those with empty specs.
    for (const auto& label : kLaborFieldLabels)
        logger.LogContextItem(label.LogName, ConvEEFieldsToReadable(mapping.*label.Field));
}

void LogNumericMapping(ICommonLogger& logger, const TSwipeClockNumericMapping& mapping) {
    for (const auto& item : ParseNumericMapping(mapping))
        logger.LogContextItem("Numeric mapping - " + item.Name + " E/D Code", item.EDCode);
}

std::vector<TNumericMappingItem> ParseNumericMapping(const TSwipeClockNumericMapping& mapping) {
    std::vector<TNumericMappingItem> items;
    for (const auto& line : SplitToLines(mapping)) {
        // Whitespace-only lines are skipped. A line without "=" becomes an item with an empty
        // code, and neither name nor code is trimmed here.
        if (Trim(line).empty()) continue;
        auto [name, code] = SplitNameValue(line);
        items.push_back(TNumericMappingItem{std::move(name), std::move(code)});
    }
    return items;
}

bool FindNumericMapping(const std::vector<TNumericMappingItem>& items, const std::string& name,
                        std::string& edCode) {
    for (const auto& item : items) {
        // Only the item's name is trimmed, not the name searched for. The first match wins, and
        // edCode stays untouched when nothing matches. Example: an item named " i " with code
        // "E01" matches "I".
        if (!SameText(Trim(item.Name), name)) continue;
        edCode = item.EDCode;
        return true;
    }
    return false;
}
