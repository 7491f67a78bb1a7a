/*
 * Compares one time clock record with the current payroll employee and prepares what a site-mode
 * create or update sends. CompareFields works in one of two modes. In consolidated mode it checks
 * a fixed list of fields directly and tags each change with the update parameter it plans. In site
 * mode it takes the field table from EvaluateSiteFields and turns it into change records.
 * BuildUpdateEmployeeFields reads the same table with no record or report row to list what a
 * create sends. CheckSiteFieldsSendable validates such a list and throws on the first field the
 * service cannot take.
 */
#include "timeclock/export/EmployeeComparison.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/SoapMessage.h"
#include "timeclock/SwipeClockEmployeeValues.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/export/ComparisonRules.h"
#include "timeclock/export/SiteFieldRules.h"

// A plain field-by-field copy. An option added to TEEExportOptions reaches the clock-number
// helpers only if it is also copied here.
TSwipeClockEEOptions ToSwipeClockEEOptions(const TEEExportOptions& o) {
    TSwipeClockEEOptions result;
    result.ExportSSN = o.ExportSSN;
    result.ExportRates = o.ExportRates;
    result.ExportBranch = o.ExportBranch;
    result.ExportDepartment = o.ExportDepartment;
    result.AllowClearingOfCardNumber1 = o.AllowClearingOfCardNumber1;
    result.AllowClearingOfSupervisor = o.AllowClearingOfSupervisor;
    result.AllowClearingOfWebPassword = o.AllowClearingOfWebPassword;
    result.AllowClearingOfWebLogin = o.AllowClearingOfWebLogin;
    result.UseTimeClockNumber = o.UseTimeClockNumber;
    result.UseEeAddInfo = o.UseEeAddInfo;
    result.UseEeCode = o.UseEeCode;
    return result;
}

// Blank when no termination date is stored or the termination code is "A" (active). Any other code
// with a date gives that date in the service's date form.
std::string ExpectedEndDate(ISwipeClockEEData& ee) {
    const TDateTime terminated = ee.FieldDate("CURRENT_TERMINATION_DATE");
    if (terminated.IsZero() || ee.FieldText("CURRENT_TERMINATION_CODE") == "A") return {};
    return DateToSwipeClockDate(terminated);
}

namespace {

// A missing additional field reads as blank, so it compares equal to an empty value on the record.
std::string Text(const TSCAdditionalField& field) {
    return field.Found ? VariantText(field.Value) : std::string();
}

// A date compared as a date: the forms the service writes all count as the same day.
// Both shown in one form.
void CheckIfDateChanged(TChangedFieldRecs& changes, const std::string& label,
                        const std::string& oldValue, const std::string& newValue) {
    const std::string oldDate = NormalizeSwipeClockDate(oldValue);
    const std::string newDate = NormalizeSwipeClockDate(newValue);
    // The record constructor takes the new value before the old one, and both are stored already
    // normalized.
    if (oldDate != newDate) changes.push_back({label, newDate, oldDate});
}

// A blank or whitespace-only rate on the record counts as 0. Non-numeric text throws, quoting the
// untrimmed text, and that ends the whole comparison.
double RecordRate(const std::string& text) {
    const std::string trimmed = Trim(text);
    double value = 0;
    if (trimmed.empty()) return 0;
    if (!TryStrToFloat(trimmed, value))
        throw EqzException(Format("'%s' is not a valid floating point value", text));
    return value;
}

std::string HireDate(ISwipeClockEEData& ee) {
    const TDateTime hired = ee.FieldDate("CURRENT_HIRE_DATE");
    return hired.IsZero() ? std::string() : DateToSwipeClockDate(hired);
}

}  // namespace

TChangedFieldRecs CompareFields(const TXMLEmployees& r, ISwipeClockEEData& ee,
                                const TEEExportOptions& options, bool consolidated,
                                const TSwipeCustomFieldsRow* customRow, TDateTime now) {
    TChangedFieldRecs changes;
    if (consolidated) {
        // Each change names the UpdateEmployee parameter it plans: the update sends the record's
        // own value for every other one.
        size_t tagged = 0;
        // Tags every change appended since the previous call. Each check adds at most one record,
        // so an unchanged field tags nothing. Example: last name equal, first name different.
        // planned("lastName") finds size 0 and does nothing. The first-name check then adds one
        // record, and planned("firstName") tags index 0 and moves tagged to 1.
        auto planned = [&](const char* param) {
            for (; tagged < changes.size(); ++tagged) changes[tagged].Target = param;
        };
        CheckIfChanged(changes, "Last name", r.LastName(), ee.FieldText("LAST_NAME"));
        planned("lastName");
        CheckIfChanged(changes, "First name", r.FirstName(), ee.FieldText("FIRST_NAME"));
        planned("firstName");
        CheckIfChanged(changes, "Middle initial", r.MiddleName(), ee.FieldText("MIDDLE_INITIAL"));
        planned("middleName");
        if (options.ExportSSN) {
            // SSN changes are collected apart so that masking touches only them before they join
            // the main list. Dashes are stripped from the payroll value so that formatting alone
            // is not a change.
            TChangedFieldRecs ssn;
            CheckIfChanged(ssn, "SSN", r.SSN(),
                           ReplaceAll(ee.FieldText("SOCIAL_SECURITY_NUMBER"), "-", ""));
            for (TChangedFieldRec& change : ssn) {
                change.OldValue = MaskSSN(change.OldValue);
                change.NewValue = MaskSSN(change.NewValue);
                changes.push_back(change);
            }
            planned("ssn");
        }
        CheckIfDateChanged(changes, "Start date", r.StartDate(), HireDate(ee));
        planned("startDate");
        CheckIfChanged(changes, "Location (company)", r.Location(), Trim(ee.CustomCompanyNumber()));
        planned("location");
        // Index i of the payroll rates pairs with PayRate<i> of the record. A non-numeric record
        // rate makes RecordRate throw.
        if (options.ExportRates) {
            const std::array<double, 4> rates = ee.Rates();
            CheckIfFloatChanged(changes, "Default payrate", rates[0], RecordRate(r.PayRate0()));
            planned("payRate0");
            CheckIfFloatChanged(changes, "Payrate 1", rates[1], RecordRate(r.PayRate1()));
            planned("payRate1");
            CheckIfFloatChanged(changes, "Payrate 2", rates[2], RecordRate(r.PayRate2()));
            planned("payRate2");
            CheckIfFloatChanged(changes, "Payrate 3", rates[3], RecordRate(r.PayRate3()));
            planned("payRate3");
        }
        if (options.ExportDepartment) {
            CheckIfChanged(changes, "Department", r.Department(),
                           Trim(ee.FieldText("CUSTOM_DEPARTMENT_NUMBER")));
            planned("dept");
        }
        // The allow-clearing option is passed on, so the shared rule decides whether a blank
        // payroll value counts as a change.
        CheckIfNotEmptyAndChanged(changes, "Card number 1", r.CardNumber1(), GetCardNumber1(ee),
                                  options.AllowClearingOfCardNumber1);
        planned("cardnum1");
        TChangedFieldRecs password;
        CheckIfNotEmptyAndChanged(password, "Password", r.Password(),
                                  Text(ee.AdditionalField("SC_PASSWORD")),
                                  options.AllowClearingOfWebPassword);
        // Each side is hidden only when non-empty. The operator can still see a password being set
        // or cleared, but never its text.
        for (TChangedFieldRec& change : password) {
            if (!change.OldValue.empty()) change.OldValue = kHiddenPassword;
            if (!change.NewValue.empty()) change.NewValue = kHiddenPassword;
            changes.push_back(change);
        }
        planned("password");
        CheckIfNotEmptyAndChanged(changes, "Card number 2 (web login)", r.CardNumber2(),
                                  Text(ee.AdditionalField("SC_LOGIN_ID")),
                                  options.AllowClearingOfWebLogin);
        planned("cardNum2");
        CheckIfNotEmptyAndChanged(changes, "Supervisor", r.Supervisor(),
                                  Text(ee.AdditionalField("SC_SUPERVISOR")),
                                  options.AllowClearingOfSupervisor);
        planned("supervisor");
        return changes;
    }

    // Site mode: the fields the update will send, from the one table that also builds the
    // request. An employee whose report row is missing is compared on the record alone; when it
    // is updated anyway, the fields it cannot compare are sent too and shown as unknown.
    const std::vector<TSiteField> fields =
        EvaluateSiteFields(ee, options, &r, customRow, false, now);
    // No field with a known current value differs: the employee gets no update at all, even if
    // some fields could not be compared.
    bool anyChange = false;
    for (const TSiteField& field : fields) anyChange = anyChange || SiteFieldChanges(field);
    if (!anyChange) return changes;
    // Once any field differs, every sent field whose current value is unknown is listed too. The
    // listed changes are then exactly the fields the update will write.
    for (const TSiteField& field : fields)
        if (SiteFieldChanges(field) || (field.Sent && !field.OldKnown))
            changes.push_back(SiteFieldChange(field));
    return changes;
}

// There is no record and no report row here, so every field has an unknown old value and only its
// Sent flag decides inclusion.
std::vector<FieldToUpdate> BuildUpdateEmployeeFields(ISwipeClockEEData& ee,
                                                     const TEEExportOptions& options,
                                                     bool sendPassword, IClockPtr clock) {
    // Read once, so the employee code and every field without its own date share the same
    // effective date.
    const TDateTime now = clock->Now();
    std::vector<FieldToUpdate> fields{
        {DateToSwipeClockDate(now), "EmployeeCode", Trim(ee.FieldText("CUSTOM_EMPLOYEE_NUMBER"))}};
    for (const TSiteField& field :
         EvaluateSiteFields(ee, options, nullptr, nullptr, sendPassword, now))
        if (field.Sent)
            fields.push_back({DateToSwipeClockDate(field.Effective), field.Target, field.Value});
    return fields;
}

// Each field goes through checks in turn: the text check, then the rate check for names starting
// with PAYRATE (any case), then the date check for StartDate or EndDate. The effective date is
// checked only when the value passes. The first problem found throws, naming the employee code and
// the field but never the value.
void CheckSiteFieldsSendable(const std::string& code, const std::vector<FieldToUpdate>& fields) {
    for (const FieldToUpdate& field : fields) {
        const std::string name = UpperCase(field.FieldName);
        std::string problem = TextValueProblem(field.Value);
        // rfind with position 0 is a prefix test. "PayRate3" upper-cased to "PAYRATE3" matches,
        // and so does "PAYRATE0".
        if (problem.empty() && name.rfind("PAYRATE", 0) == 0)
            problem = RateValueProblem(field.Value);
        if (problem.empty() && (name == "STARTDATE" || name == "ENDDATE"))
            problem = DateValueProblem(field.Value, true);
        // Stays "value" unless every value check passed, so the message says which part of the
        // field failed.
        const char* what = "value";
        if (problem.empty()) {
            problem = DateValueProblem(field.EffectiveDate, false);
            what = "effective date";
        }
        if (!problem.empty())
            throw EqzException(
                Format("Employee %s cannot be sent to TimeWorks: the %s of %s "
                       "cannot be taken by TimeWorks (%s)",
                       code, what, field.FieldName, problem));
    }
}
