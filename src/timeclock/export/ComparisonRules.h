#pragma once

#include <string>

#include "common/Variant.h"
#include "timeclock/export/PlannedActions.h"

// The rules that decide whether one compared field changes. Each appends at most one change
// record. "Old" is the time clock side, "new" the payroll side.

// Trimmed texts differ (exactly); the record keeps the untrimmed texts.
void CheckIfChanged(TChangedFieldRecs& changes, const std::string& label,
                    const std::string& oldValue, const std::string& newValue);

// The numbers differ by more than 1e-10; both recorded in shortest decimal form.
void CheckIfFloatChanged(TChangedFieldRecs& changes, const std::string& label, double newValue,
                         double oldValue);

// The trimmed new value is not empty (or clearing is allowed) and the trimmed texts differ;
// the record keeps the trimmed texts.
void CheckIfNotEmptyAndChanged(TChangedFieldRecs& changes, const std::string& label,
                               const std::string& oldValue, const std::string& newValue,
                               bool clearingAllowed);

// Only when the payroll value is present: the trimmed texts differ; untrimmed texts recorded.
void CheckIfChangedVal(TChangedFieldRecs& changes, const std::string& label,
                       const std::string& oldValue, bool newPresent, const TVariant& newValue);

// The text of a variant as compared and sent: empty for null.
std::string VariantText(const TVariant& value);

// Numbers as compared and sent: up to 15 significant digits, no trailing zeros ("12.5", "0"),
// never an exponent.
std::string ShortestFloatText(double value);
