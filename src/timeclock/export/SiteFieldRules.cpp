/*
 * Builds the ordered table of fields that a site-mode update or create sends, then compares and
 * converts its entries. Each entry holds the payroll value, whether it is sent, its effective date
 * and, when available, the current value. That current value comes from the employees-list record
 * for some fields and from the time card report row for others. TTableBuilder appends the entries,
 * and EvaluateSiteFields fixes their order, which is both the display order and the send order.
 * SiteFieldChanges decides per kind whether an entry differs. SiteFieldChange turns an entry into
 * a masked display record that still carries the raw value, and FieldsOfChanges extracts the send
 * list.
 */
#include "timeclock/export/SiteFieldRules.h"

#include <cmath>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/SoapMessage.h"
#include "timeclock/SwipeClockEmployeeValues.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/export/ComparisonRules.h"
#include "timeclock/export/EmployeeComparison.h"

namespace {

// How a payroll value is sent.
enum class TSend {
    Always,    // even blank: a blank clears the time clock value
    IfFilled,  // only when not blank: a blank leaves the time clock value alone
};

// The builder returns references into fields_. Such a reference is valid only until the next Add,
// because push_back may reallocate. Every caller finishes with it, for example by setting Private,
// before adding another field.
class TTableBuilder {
  public:
    TTableBuilder(const TXMLEmployees* record, const TSwipeCustomFieldsRow* custom, TDateTime now)
        : record_(record), custom_(custom), now_(now) {}

    // A field whose current value comes from the employees list record.
    TSiteField& FromRecord(const std::string& label, const std::string& target, TSiteFieldKind kind,
                           const std::string& value, TSend send,
                           std::string (TXMLEmployees::*element)() const) {
        TSiteField& f = Add(label, target, kind, value, send);
        // Without a record the old value stays unknown, and the field can then only appear as
        // "current value unknown".
        if (record_) {
            f.OldKnown = true;
            f.Old = (record_->*element)();
        }
        return f;
    }

    // A field whose current value comes from the time card report row (when there is one).
    TSiteField& FromReport(const std::string& label, const std::string& target, TSiteFieldKind kind,
                           const std::string& value, TSend send, const std::string* old) {
        TSiteField& f = Add(label, target, kind, value, send);
        // Both the report row and a pointer to its value are needed. A null pointer marks a field
        // the report does not carry.
        if (custom_ && old) {
            f.OldKnown = true;
            f.Old = *old;
        }
        return f;
    }

    // Always sent, even when zero. The effective date comes from the rate item instead of now. The
    // old rate is kept as a number, and SiteFieldChanges compares numbers rather than text.
    TSiteField& Rate(const std::string& label, const std::string& target, const TSCRateItem& item,
                     int index) {
        TSiteField& f =
            Add(label, target, TSiteFieldKind::Rate, ShortestFloatText(item.Rate), TSend::Always);
        f.Effective = item.EffectiveDate;
        if (custom_) {
            f.OldKnown = true;
            f.OldRate = custom_->PayRate[static_cast<size_t>(index)];
            f.Old = ShortestFloatText(f.OldRate);
        }
        return f;
    }

    // A yes/no flag: sent in the service's form, compared by meaning.
    void Flag(const std::string& label, const std::string& target, const TSCAdditionalField& field,
              const bool* old) {
        // A field that is missing or blank gives an empty value, which IfFilled does not send.
        // Unrecognised text throws through ReadYesNoValue, for example "maybe".
        const std::string text = field.Found ? Trim(VariantText(field.Value)) : std::string();
        const std::string value =
            text.empty() ? std::string() : (ReadYesNoValue(text, label) ? "True" : "False");
        // The report's bool is written in the same "True"/"False" form, so the trimmed text
        // comparison compares meanings.
        const std::string oldText = old ? (*old ? "True" : "False") : std::string();
        FromReport(label, target, TSiteFieldKind::YesNo, value, TSend::IfFilled,
                   old ? &oldText : nullptr);
    }

    // Moves the table out, leaving the builder empty.
    std::vector<TSiteField> Take() { return std::move(fields_); }

  private:
    TSiteField& Add(const std::string& label, const std::string& target, TSiteFieldKind kind,
                    const std::string& value, TSend send) {
        TSiteField f;
        f.Label = label;
        f.Target = target;
        f.Kind = kind;
        // IfFilled values are trimmed before the Sent test, so whitespace-only counts as blank.
        // Always values are kept exactly as read.
        f.Value = send == TSend::IfFilled ? Trim(value) : value;
        f.Sent = send == TSend::Always || !f.Value.empty();
        // Every field defaults to the run's time. Rate overrides it with the rate's own date.
        f.Effective = now_;
        fields_.push_back(std::move(f));
        return fields_.back();
    }

    const TXMLEmployees* record_;
    const TSwipeCustomFieldsRow* custom_;
    TDateTime now_;
    std::vector<TSiteField> fields_;
};

std::string AdditionalText(ISwipeClockEEData& ee, const std::string& name) {
    const TSCAdditionalField field = ee.AdditionalField(name);
    return field.Found ? VariantText(field.Value) : std::string();
}

std::string HireDate(ISwipeClockEEData& ee) {
    const TDateTime hired = ee.FieldDate("CURRENT_HIRE_DATE");
    return hired.IsZero() ? std::string() : DateToSwipeClockDate(hired);
}

// EMAIL_PRIME wins unless it is blank. It is returned untrimmed, and IfFilled trims it later.
std::string PayrollEmail(ISwipeClockEEData& ee) {
    const std::string prime = ee.FieldText("EMAIL_PRIME");
    return Trim(prime).empty() ? ee.FieldText("EMAIL") : prime;
}

}  // namespace

// Trimmed and case-insensitive: " yes " gives true and "0" gives false. The error quotes the text
// as given, together with the field label.
bool ReadYesNoValue(const std::string& text, const std::string& label) {
    const std::string value = UpperCase(Trim(text));
    if (value == "Y" || value == "YES" || value == "TRUE" || value == "1") return true;
    if (value == "N" || value == "NO" || value == "FALSE" || value == "0") return false;
    throw EqzException(Format("'%s' is not a yes/no value (%s)", text, label));
}

std::vector<TSiteField> EvaluateSiteFields(ISwipeClockEEData& ee, const TEEExportOptions& options,
                                           const TXMLEmployees* record,
                                           const TSwipeCustomFieldsRow* custom, bool sendPassword,
                                           TDateTime now) {
    using K = TSiteFieldKind;
    TTableBuilder t(record, custom, now);

    // Rows read from the employees list: always comparable.
    t.FromRecord("Last name", "LastName", K::Text, ee.FieldText("LAST_NAME"), TSend::Always,
                 &TXMLEmployees::LastName);
    t.FromRecord("First name", "FirstName", K::Text, ee.FieldText("FIRST_NAME"), TSend::Always,
                 &TXMLEmployees::FirstName);
    t.FromRecord("Middle initial", "MiddleName", K::Text, ee.FieldText("MIDDLE_INITIAL"),
                 TSend::Always, &TXMLEmployees::MiddleName);
    // SSN is sent trimmed with dashes removed. Private makes SiteFieldChange mask it.
    if (options.ExportSSN)
        t.FromRecord("SSN", "SSN", K::Text,
                     Trim(ReplaceAll(ee.FieldText("SOCIAL_SECURITY_NUMBER"), "-", "")),
                     TSend::Always, &TXMLEmployees::SSN)
            .Private = true;
    t.FromRecord("Start date", "StartDate", K::Date, HireDate(ee), TSend::Always,
                 &TXMLEmployees::StartDate);
    // Blank for active employees, and sent Always, so a blank end date clears the one on the time
    // clock.
    t.FromRecord("End date", "EndDate", K::Date, ExpectedEndDate(ee), TSend::Always,
                 &TXMLEmployees::EndDate);
    if (options.ExportBranch)
        t.FromRecord("Location (branch)", "Location", K::Text,
                     Trim(ee.FieldText("CUSTOM_BRANCH_NUMBER")), TSend::Always,
                     &TXMLEmployees::Location);
    {
        const std::string supervisor = AdditionalText(ee, "TWP_SUPERVISOR");
        // Blank clears the supervisor only when clearing is allowed and the payroll field exists.
        // Otherwise a blank supervisor is not sent.
        const bool clears =
            options.AllowClearingOfSupervisor && ee.AdditionalField("TWP_SUPERVISOR").Found;
        TSiteField& f =
            t.FromRecord("Supervisor", "Supervisor", K::Text, Trim(supervisor),
                         clears ? TSend::Always : TSend::IfFilled, &TXMLEmployees::Supervisor);
        // The record's supervisor is trimmed too, so that surrounding spaces on either side do not
        // show as a change.
        f.Old = Trim(f.Old);
    }

    // Rows read from the time card report: comparable only for employees with a card.
    const TSwipeCustomFieldsRow* c = custom;
    // Zero-initialised so the department code below can read rates[k] safely even when rates are
    // not exported.
    std::array<TSCRateItem, 10> rates{};
    if (options.ExportRates) {
        rates = ee.RatesTWP();
        t.Rate("Default payrate", "PAYRATE0", rates[0], 0);
        // Rates 1 to 9 use report slot k and the target name PayRate<k>.
        for (int k = 1; k <= 9; ++k)
            t.Rate(Format("Payrate%d", k), Format("PayRate%d", k), rates[static_cast<size_t>(k)],
                   k);
    }
    if (options.ExportDepartment) {
        // When rates are exported, the rate's own department wins. An empty one falls back to the
        // payroll department field.
        const std::string rateDepartment = options.ExportRates ? Trim(rates[0].Department) : "";
        t.FromReport(
            "Department", "Department", K::Text,
            rateDepartment.empty() ? ee.FieldText("CUSTOM_DEPARTMENT_NUMBER") : rateDepartment,
            TSend::IfFilled, c ? &c->Department : nullptr);
        // Report arrays are 0-based while field numbers start at 1, hence index k - 1.
        for (int k = 1; k <= 9; ++k) {
            const std::string fromRate =
                options.ExportRates ? Trim(rates[static_cast<size_t>(k)].Department) : "";
            t.FromReport(
                Format("Department %d", k), Format("DEPARTMENT%d", k), K::Text,
                fromRate.empty() ? AdditionalText(ee, Format("TWP_DEPARTMENT%d", k)) : fromRate,
                TSend::IfFilled, c ? &c->Departments[k - 1] : nullptr);
        }
    }
    // The Home and Location slots come only from the TWP_ additional fields and are sent only when
    // filled.
    for (int k = 1; k <= 9; ++k)
        t.FromReport(Format("Home %d", k), Format("HOME%d", k), K::Text,
                     AdditionalText(ee, Format("TWP_HOME%d", k)), TSend::IfFilled,
                     c ? &c->Home[k - 1] : nullptr);
    for (int k = 1; k <= 9; ++k)
        t.FromReport(Format("Location %d", k), Format("LOCATION%d", k), K::Text,
                     AdditionalText(ee, Format("TWP_LOCATION%d", k)), TSend::IfFilled,
                     c ? &c->Locations[k - 1] : nullptr);
    t.FromReport("Email", "EMAIL", K::Text, PayrollEmail(ee), TSend::IfFilled,
                 c ? &c->Email : nullptr);
    t.FromReport("Phone", "PHONE", K::Text, ee.FieldText("PHONE"), TSend::IfFilled,
                 c ? &c->Phone : nullptr);
    // Rendered by the shared clock-number helper with the options converted by
    // ToSwipeClockEEOptions.
    t.FromReport("ClockNumbers", "ClockNumberReplace", K::Text,
                 GetTWPClockNumbers(ee, ToSwipeClockEEOptions(options)), TSend::IfFilled,
                 c ? &c->ClockNumbers : nullptr);
    t.Flag("Web Clock Enabled", "WEBCLOCKENABLED", ee.AdditionalField("TWP_WEBCLOCKENABLED"),
           c ? &c->WebClockEnabled : nullptr);
    t.Flag("Mobile Enabled", "MOBILEENABLED", ee.AdditionalField("TWP_MOBILEENABLED"),
           c ? &c->MobileEnabled : nullptr);
    t.Flag("Mobile Punch Enabled", "MOBILEPUNCHENABLED",
           ee.AdditionalField("TWP_MOBILEPUNCHENABLED"), c ? &c->MobilePunchEnabled : nullptr);
    t.Flag("Geo Data Enabled (Gps Mobile)", "GEODATAENABLED", ee.AdditionalField("TWP_GPSMOBILE"),
           c ? &c->GeoDataEnabled : nullptr);

    // Sent without a current value to compare with: the report does not carry them.
    t.FromReport("Logins", "LOGINS", K::Text, AdditionalText(ee, "TWP_LOGINS"), TSend::IfFilled,
                 nullptr);
    t.FromReport("Accrual factor", "ACCRUALFACTOR", K::Text,
                 AdditionalText(ee, "TWP_ACCRUALFACTOR"), TSend::IfFilled, nullptr);
    // The password is included only when the caller asks for it, and is masked in any display.
    if (sendPassword)
        t.FromReport("Password", "PASSWORD", K::Text, AdditionalText(ee, "TWP_ESSPASSWORD"),
                     TSend::IfFilled, nullptr)
            .Private = true;
    return t.Take();
}

// A field that is not sent, or whose current value is unknown, never counts as changed. Dates are
// compared after normalising. Rates are compared numerically within 1e-10, and text that cannot be
// parsed reads as 0. Example: Value "12.5" against OldRate 12.5 is no change. Text and yes/no
// values are compared trimmed.
bool SiteFieldChanges(const TSiteField& f) {
    if (!f.Sent || !f.OldKnown) return false;
    switch (f.Kind) {
        case TSiteFieldKind::Date:
            return NormalizeSwipeClockDate(f.Old) != NormalizeSwipeClockDate(f.Value);
        case TSiteFieldKind::Rate: {
            double value = 0;
            TryStrToFloat(f.Value, value);
            return std::fabs(value - f.OldRate) > 1e-10;
        }
        case TSiteFieldKind::YesNo:
        case TSiteFieldKind::Text:
            break;
    }
    return Trim(f.Old) != Trim(f.Value);
}

// The display values are normalised for dates and masked for private fields: SSN through MaskSSN,
// others through kSecretMask, and empty stays empty. TargetValue keeps the raw payroll value for
// sending, and an unknown old value is cleared.
TChangedFieldRec SiteFieldChange(const TSiteField& f) {
    TChangedFieldRec change;
    change.FieldName = f.Label;
    change.NewValue = f.Value;
    change.OldValue = f.Old;
    if (f.Kind == TSiteFieldKind::Date) {
        // One form for both sides.
        change.NewValue = NormalizeSwipeClockDate(f.Value);
        change.OldValue = NormalizeSwipeClockDate(f.Old);
    }
    if (f.Private) {
        change.NewValue = f.Target == "SSN" ? MaskSSN(change.NewValue)
                                            : (change.NewValue.empty() ? "" : kSecretMask);
        change.OldValue = f.Target == "SSN" ? MaskSSN(change.OldValue)
                                            : (change.OldValue.empty() ? "" : kSecretMask);
    }
    change.OldValueUnknown = !f.OldKnown;
    if (change.OldValueUnknown) change.OldValue.clear();
    change.Target = f.Target;
    change.TargetValue = f.Value;
    change.EffectiveDate = DateToSwipeClockDate(f.Effective);
    return change;
}

// Keeps the order of the changes and skips any change with an empty Target.
std::vector<FieldToUpdate> FieldsOfChanges(const TChangedFieldRecs& changes) {
    std::vector<FieldToUpdate> fields;
    for (const TChangedFieldRec& change : changes)
        if (!change.Target.empty())
            fields.push_back({change.EffectiveDate, change.Target, change.TargetValue});
    return fields;
}
