#include "timeclock/export/EmployeeComparison.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/SwipeClockEmployeeValues.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/export/ComparisonRules.h"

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

std::string ExpectedEndDate(ISwipeClockEEData& ee) {
    const TDateTime terminated = ee.FieldDate("CURRENT_TERMINATION_DATE");
    if (terminated.IsZero() || ee.FieldText("CURRENT_TERMINATION_CODE") == "A") return {};
    return DateToSwipeClockDate(terminated);
}

std::string NormalizeSwipeClockDate(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.size() < 10) return trimmed;
    std::string iso = trimmed;
    if (iso[4] == '/' && iso[7] == '/') {
        iso[4] = '-';
        iso[7] = '-';
    }
    try {
        return DateToSwipeClockDate(DateOf(StdDateTimeToDateTime(iso)));
    } catch (const std::exception&) {
        return trimmed;
    }
}

namespace {

std::string Text(const TSCAdditionalField& field) {
    return field.Found ? VariantText(field.Value) : std::string();
}

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

// A date compared as a date: the forms the service writes all count as the same day.
void CheckIfDateChanged(TChangedFieldRecs& changes, const std::string& label,
                        const std::string& oldValue, const std::string& newValue) {
    if (NormalizeSwipeClockDate(oldValue) != NormalizeSwipeClockDate(newValue))
        changes.push_back({label, newValue, oldValue});
}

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

std::string PayrollEmail(ISwipeClockEEData& ee) {
    const std::string prime = ee.FieldText("EMAIL_PRIME");
    return Trim(prime).empty() ? ee.FieldText("EMAIL") : prime;
}

void CompareCustomFields(TChangedFieldRecs& changes, const TSwipeCustomFieldsRow& c,
                         ISwipeClockEEData& ee, const TEEExportOptions& options) {
    std::array<TSCRateItem, 10> rates{};
    if (options.ExportRates) {
        rates = ee.RatesTWP();
        CheckIfFloatChanged(changes, "Default payrate", rates[0].Rate, c.PayRate[0]);
        for (int k = 1; k <= 9; ++k)
            CheckIfFloatChanged(changes, Format("Payrate%d", k), rates[k].Rate, c.PayRate[k]);
    }
    if (options.ExportDepartment) {
        const std::string department = Trim(ee.FieldText("CUSTOM_DEPARTMENT_NUMBER"));
        if (options.ExportRates) {
            CheckIfChanged(changes, "Department", c.Department,
                           rates[0].Department.empty() ? department : rates[0].Department);
            for (int k = 1; k <= 9; ++k) {
                TSCAdditionalField field;
                if (!rates[k].Department.empty())
                    field = {true, TVariant(rates[k].Department)};
                else
                    field = ee.AdditionalField(Format("TWP_DEPARTMENT%d", k));
                CheckIfChangedVal(changes, Format("Department %d", k), c.Departments[k - 1],
                                  field.Found, field.Value);
            }
        } else {
            CheckIfChanged(changes, "Department", c.Department, department);
            for (int k = 1; k <= 9; ++k) {
                TSCAdditionalField field = ee.AdditionalField(Format("TWP_DEPARTMENT%d", k));
                CheckIfChangedVal(changes, Format("Department %d", k), c.Departments[k - 1],
                                  field.Found, field.Value);
            }
        }
    }
    for (int k = 1; k <= 9; ++k) {
        TSCAdditionalField field = ee.AdditionalField(Format("TWP_HOME%d", k));
        CheckIfChangedVal(changes, Format("Home %d", k), c.Home[k - 1], field.Found, field.Value);
    }
    for (int k = 1; k <= 9; ++k) {
        TSCAdditionalField field = ee.AdditionalField(Format("TWP_LOCATION%d", k));
        CheckIfChangedVal(changes, Format("Location %d", k), c.Locations[k - 1], field.Found,
                          field.Value);
    }
    CheckIfChanged(changes, "Email", c.Email, PayrollEmail(ee));
    CheckIfChanged(changes, "Phone", c.Phone, ee.FieldText("PHONE"));
    const std::string logins = GetTWPClockNumbers(ee, ToSwipeClockEEOptions(options));
    if (!logins.empty()) CheckIfChanged(changes, "ClockNumbers", c.ClockNumbers, logins);

    const std::pair<const char*, std::pair<const char*, bool>> flags[] = {
        {"Web Clock Enabled", {"TWP_WEBCLOCKENABLED", c.WebClockEnabled}},
        {"Mobile Enabled", {"TWP_MOBILEENABLED", c.MobileEnabled}},
        {"Mobile Punch Enabled", {"TWP_MOBILEPUNCHENABLED", c.MobilePunchEnabled}},
        {"Geo Data Enabled (Gps Mobile)", {"TWP_GPSMOBILE", c.GeoDataEnabled}},
    };
    for (const auto& [label, source] : flags) {
        TSCAdditionalField field = ee.AdditionalField(source.first);
        CheckIfChangedVal(changes, label, BoolText(source.second), field.Found, field.Value);
    }
}

}  // namespace

TChangedFieldRecs CompareFields(const TXMLEmployees& r, ISwipeClockEEData& ee,
                                const TEEExportOptions& options, bool consolidated,
                                const TSwipeCustomFieldsRow* customRow) {
    TChangedFieldRecs changes;
    CheckIfChanged(changes, "Last name", r.LastName(), ee.FieldText("LAST_NAME"));
    CheckIfChanged(changes, "First name", r.FirstName(), ee.FieldText("FIRST_NAME"));
    CheckIfChanged(changes, "Middle initial", r.MiddleName(), ee.FieldText("MIDDLE_INITIAL"));
    if (options.ExportSSN)
        CheckIfChanged(changes, "SSN", r.SSN(),
                       ReplaceAll(ee.FieldText("SOCIAL_SECURITY_NUMBER"), "-", ""));
    CheckIfDateChanged(changes, "Start date", r.StartDate(), HireDate(ee));
    if (!consolidated) CheckIfDateChanged(changes, "End date", r.EndDate(), ExpectedEndDate(ee));

    if (consolidated) {
        CheckIfChanged(changes, "Location (company)", r.Location(), Trim(ee.CustomCompanyNumber()));
        if (options.ExportRates) {
            const std::array<double, 4> rates = ee.Rates();
            CheckIfFloatChanged(changes, "Default payrate", rates[0], RecordRate(r.PayRate0()));
            CheckIfFloatChanged(changes, "Payrate 1", rates[1], RecordRate(r.PayRate1()));
            CheckIfFloatChanged(changes, "Payrate 2", rates[2], RecordRate(r.PayRate2()));
            CheckIfFloatChanged(changes, "Payrate 3", rates[3], RecordRate(r.PayRate3()));
        }
        if (options.ExportDepartment)
            CheckIfChanged(changes, "Department", r.Department(),
                           Trim(ee.FieldText("CUSTOM_DEPARTMENT_NUMBER")));
        CheckIfNotEmptyAndChanged(changes, "Card number 1", r.CardNumber1(), GetCardNumber1(ee),
                                  options.AllowClearingOfCardNumber1);
        TChangedFieldRecs password;
        CheckIfNotEmptyAndChanged(password, "Password", r.Password(),
                                  Text(ee.AdditionalField("SC_PASSWORD")),
                                  options.AllowClearingOfWebPassword);
        for (TChangedFieldRec& change : password) {
            if (!change.OldValue.empty()) change.OldValue = kHiddenPassword;
            if (!change.NewValue.empty()) change.NewValue = kHiddenPassword;
            changes.push_back(change);
        }
        CheckIfNotEmptyAndChanged(changes, "Card number 2 (web login)", r.CardNumber2(),
                                  Text(ee.AdditionalField("SC_LOGIN_ID")),
                                  options.AllowClearingOfWebLogin);
        CheckIfNotEmptyAndChanged(changes, "Supervisor", r.Supervisor(),
                                  Text(ee.AdditionalField("SC_SUPERVISOR")),
                                  options.AllowClearingOfSupervisor);
        return changes;
    }

    if (options.ExportBranch)
        CheckIfChanged(changes, "Location (branch)", r.Location(),
                       Trim(ee.FieldText("CUSTOM_BRANCH_NUMBER")));
    // The update sends a cleared supervisor only when the employee has the field; without it
    // a clearing would be planned on every run and never sent.
    const TSCAdditionalField supervisor = ee.AdditionalField("TWP_SUPERVISOR");
    CheckIfNotEmptyAndChanged(changes, "Supervisor", r.Supervisor(), Text(supervisor),
                              options.AllowClearingOfSupervisor && supervisor.Found);
    if (customRow) CompareCustomFields(changes, *customRow, ee, options);
    return changes;
}

std::vector<FieldToUpdate> BuildUpdateEmployeeFields(ISwipeClockEEData& ee,
                                                     const TEEExportOptions& options,
                                                     bool sendPassword, IClockPtr clock) {
    TSwipeClockFieldsBuilder b(ee, ToSwipeClockEEOptions(options), std::move(clock));
    auto additional = [&](const std::string& name) { return ee.AdditionalField(name); };
    auto ifPresent = [&](const std::string& field, const std::string& source,
                         bool allowEmpty = false) {
        b.AddFieldIfNotEmpty(field, additional(source), allowEmpty);
    };

    b.AddField("EmployeeCode", Trim(ee.FieldText("CUSTOM_EMPLOYEE_NUMBER")));
    b.AddField("FirstName", ee.FieldText("FIRST_NAME"));
    b.AddField("LastName", ee.FieldText("LAST_NAME"));
    b.AddField("MiddleName", ee.FieldText("MIDDLE_INITIAL"));
    if (options.ExportSSN)
        b.AddField("SSN", ReplaceAll(ee.FieldText("SOCIAL_SECURITY_NUMBER"), "-", ""));
    if (options.ExportBranch) b.AddField("Location", ee.FieldText("CUSTOM_BRANCH_NUMBER"));
    b.AddField("StartDate", HireDate(ee));
    b.AddField("EndDate", ExpectedEndDate(ee));
    ifPresent("Supervisor", "TWP_SUPERVISOR", options.AllowClearingOfSupervisor);

    std::array<TSCRateItem, 10> rates{};
    if (options.ExportRates) {
        rates = ee.RatesTWP();
        for (int k = 0; k <= 9; ++k)
            b.AddFieldAsOf(k == 0 ? std::string("PAYRATE0") : Format("PayRate%d", k),
                           ShortestFloatText(rates[k].Rate), rates[k].EffectiveDate);
    }
    if (options.ExportDepartment) {
        const std::string department = ee.FieldText("CUSTOM_DEPARTMENT_NUMBER");
        if (options.ExportRates && !rates[0].Department.empty())
            b.AddField("Department", rates[0].Department);
        else
            b.AddFieldIfNotEmpty("Department", TVariant(department), false);
        for (int k = 1; k <= 9; ++k) {
            if (options.ExportRates)
                b.AddDepartmentField(Format("DEPARTMENT%d", k), Format("TWP_DEPARTMENT%d", k),
                                     rates[k]);
            else
                ifPresent(Format("DEPARTMENT%d", k), Format("TWP_DEPARTMENT%d", k));
        }
    }
    b.AddFieldIfNotEmpty("ClockNumberReplace",
                         TVariant(GetTWPClockNumbers(ee, ToSwipeClockEEOptions(options))), false);
    for (int k = 1; k <= 9; ++k) ifPresent(Format("HOME%d", k), Format("TWP_HOME%d", k));
    for (int k = 1; k <= 9; ++k) ifPresent(Format("LOCATION%d", k), Format("TWP_LOCATION%d", k));
    ifPresent("GEODATAENABLED", "TWP_GPSMOBILE");
    ifPresent("WEBCLOCKENABLED", "TWP_WEBCLOCKENABLED");
    ifPresent("MOBILEPUNCHENABLED", "TWP_MOBILEPUNCHENABLED");
    ifPresent("MOBILEENABLED", "TWP_MOBILEENABLED");
    ifPresent("LOGINS", "TWP_LOGINS");
    ifPresent("ACCRUALFACTOR", "TWP_ACCRUALFACTOR");
    if (sendPassword) ifPresent("PASSWORD", "TWP_ESSPASSWORD");
    b.AddFieldIfNotEmpty("PHONE", TVariant(ee.FieldText("PHONE")), false);
    b.AddFieldIfNotEmpty("EMAIL", TVariant(PayrollEmail(ee)), false);
    return b.Fields();
}
