/*
 * Each rule compares a time clock ("old") value with a payroll ("new") value and appends one
 * record, with label, new text and old text, when they differ. The rules differ in whether blanks
 * are trimmed before comparing, whether a blank payroll value may count as a change, and whether
 * numbers are compared within a tolerance.
 */
#include "timeclock/export/ComparisonRules.h"

#include <cmath>

#include "common/TextUtils.h"
#include "timeclock/SwipeClockEmployeeValues.h"

void CheckIfChanged(TChangedFieldRecs& changes, const std::string& label,
                    const std::string& oldValue, const std::string& newValue) {
    if (Trim(oldValue) != Trim(newValue)) changes.push_back({label, newValue, oldValue});
}

void CheckIfFloatChanged(TChangedFieldRecs& changes, const std::string& label, double newValue,
                         double oldValue) {
    // Unlike the text rules, this one takes the new value first. For example, 12.5 against
    // 12.50000000001 differs by 1e-11, so no record is added; 12.6 against 12.5 records "12.6" as
    // new and "12.5" as old.
    if (std::fabs(newValue - oldValue) > 1e-10)
        changes.push_back({label, ShortestFloatText(newValue), ShortestFloatText(oldValue)});
}

void CheckIfNotEmptyAndChanged(TChangedFieldRecs& changes, const std::string& label,
                               const std::string& oldValue, const std::string& newValue,
                               bool clearingAllowed) {
    const std::string oldTrimmed = Trim(oldValue);
    const std::string newTrimmed = Trim(newValue);
    // For example, with old " A " and new "" and clearing not allowed, no record is added, so a
    // blank payroll value cannot wipe a set value. With clearing allowed, the record holds "" as
    // new and "A" as old.
    if ((!newTrimmed.empty() || clearingAllowed) && oldTrimmed != newTrimmed)
        changes.push_back({label, newTrimmed, oldTrimmed});
}

void CheckIfChangedVal(TChangedFieldRecs& changes, const std::string& label,
                       const std::string& oldValue, bool newPresent, const TVariant& newValue) {
    // An absent payroll value never yields a record, even when the time clock value is set.
    if (!newPresent) return;
    const std::string newText = VariantText(newValue);
    if (Trim(oldValue) != Trim(newText)) changes.push_back({label, newText, oldValue});
}

std::string VariantText(const TVariant& value) {
    return value.IsNull() ? std::string() : value.AsText();
}

std::string ShortestFloatText(double value) {
    return DecimalText(value);  // never with an exponent: the service refuses one
}
