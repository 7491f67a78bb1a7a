#include "timeclock/SwipeClockEmployeeValues.h"

#include <algorithm>
#include <charconv>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/XMLDoc.h"

namespace {

std::string AdditionalText(ISwipeClockEEData& ee, const std::string& name) {
    TSCAdditionalField field = ee.AdditionalField(name);
    return field.Found && !field.Value.IsNull() ? field.Value.AsText() : std::string();
}

std::string SsnDigits(ISwipeClockEEData& ee) {
    return Trim(ReplaceAll(ee.FieldText("SOCIAL_SECURITY_NUMBER"), "-", ""));
}

std::string HireDate(ISwipeClockEEData& ee) {
    TDateTime hired = ee.FieldDate("CURRENT_HIRE_DATE");
    return hired.IsZero() ? std::string() : DateToSwipeClockDate(hired);
}

void SetPayRates(TSwipeClockEmployeeParams& p, const std::array<double, 4>& rates) {
    p.PayRate0 = DecimalText(rates[0]);
    p.PayRate1 = DecimalText(rates[1]);
    p.PayRate2 = DecimalText(rates[2]);
    p.PayRate3 = DecimalText(rates[3]);
}

// A TimeWorks rate resent as a decimal: a blank text is sent as 0, since the service accepts
// no empty decimal.
std::string DecimalOrZero(const std::string& text) {
    std::string trimmed = Trim(text);
    return trimmed.empty() ? std::string("0") : trimmed;
}

bool NeedsQuotes(const std::string& item) {
    for (char c : item)
        if (static_cast<unsigned char>(c) <= 0x20 || c == ',' || c == '"') return true;
    return false;
}

}  // namespace

std::string DecimalText(double value) {
    std::string text = FloatToText(value);
    if (text.find_first_of("eE") == std::string::npos) return text;
    char buffer[400];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 20);
    if (ec != std::errc()) return "0";
    std::string fixed(buffer, end);
    if (fixed.find('.') != std::string::npos) {
        fixed.erase(fixed.find_last_not_of('0') + 1);
        if (fixed.back() == '.') fixed.pop_back();
    }
    return fixed == "-0" ? "0" : fixed;
}

std::string SingleText(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string GetCardNumber1(ISwipeClockEEData& ee) {
    std::string clock = Trim(ee.FieldText("TIME_CLOCK_NUMBER"));
    return clock.empty() ? Trim(ee.FieldText("CUSTOM_EMPLOYEE_NUMBER")) : clock;
}

std::string GetAndCheckWebPassword(ISwipeClockEEData& ee, ICommonLogger& logger) {
    std::string password = AdditionalText(ee, "SC_PASSWORD");
    if (!password.empty() && password.size() < 8)
        logger.LogWarning("Web password must be at least 8 characters");
    return password;
}

std::string GetTWPClockNumbers(ISwipeClockEEData& ee, const TSwipeClockEEOptions& options) {
    std::vector<std::string> list;
    auto contains = [&list](const std::string& value) {
        return std::any_of(list.begin(), list.end(),
                           [&value](const std::string& item) { return SameText(item, value); });
    };
    if (options.UseTimeClockNumber) {
        std::string clock = Trim(ee.FieldText("TIME_CLOCK_NUMBER"));
        if (!clock.empty()) list.push_back(clock);
    }
    if (options.UseEeAddInfo) {
        for (const char* name : {"TWP_LOGIN", "TWP_LOGIN1", "TWP_LOGIN2"}) {
            TSCAdditionalField field = ee.AdditionalField(name);
            if (!field.Found || field.Value.IsNull()) continue;
            std::string login = Trim(field.Value.AsText());
            if (!login.empty() && !contains(login)) list.push_back(login);
        }
    }
    if (options.UseEeCode) {
        std::string code = Trim(ee.FieldText("CUSTOM_EMPLOYEE_NUMBER"));
        if (!code.empty() && !contains(code)) list.push_back(code);
    }
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return CompareText(a, b) < 0;
    });
    std::string result;
    for (const std::string& item : list) {
        if (!result.empty()) result += ',';
        result += NeedsQuotes(item) ? "\"" + ReplaceAll(item, "\"", "\"\"") + "\"" : item;
    }
    return result;
}

std::string KeepUnless(const std::string& payrollValue, const std::string& timeWorksValue,
                       bool clearingAllowed) {
    if (clearingAllowed || !Trim(payrollValue).empty()) return payrollValue;
    return timeWorksValue;
}

TSwipeClockEmployeeParams MakeAddEmployeeParams(ISwipeClockEEData& ee,
                                                const TSwipeClockEEOptions& options,
                                                bool consolidated, ICommonLogger& logger) {
    TSwipeClockEmployeeParams p;
    p.EmployeeCode = Trim(ee.FieldText("CUSTOM_EMPLOYEE_NUMBER"));
    p.LastName = ee.FieldText("LAST_NAME");
    p.FirstName = ee.FieldText("FIRST_NAME");
    p.MiddleName = ee.FieldText("MIDDLE_INITIAL");
    if (options.ExportSSN) p.SSN = SsnDigits(ee);
    if (options.ExportDepartment) p.Dept = Trim(ee.FieldText("CUSTOM_DEPARTMENT_NUMBER"));
    if (consolidated)
        p.Location = Trim(ee.CustomCompanyNumber());
    else if (options.ExportBranch)
        p.Location = Trim(ee.FieldText("CUSTOM_BRANCH_NUMBER"));
    p.Supervisor = AdditionalText(ee, "SC_SUPERVISOR");
    p.StartDate = HireDate(ee);
    if (options.ExportRates) SetPayRates(p, ee.Rates());
    p.CardNum1 = GetCardNumber1(ee);
    p.CardNum2 = AdditionalText(ee, "SC_LOGIN_ID");
    p.Password = GetAndCheckWebPassword(ee, logger);
    return p;
}

TSwipeClockEmployeeParams MakeUpdateEmployeeParams(const TXMLEmployees& tw, ISwipeClockEEData& ee,
                                                   const TSwipeClockEEOptions& options,
                                                   ICommonLogger& logger) {
    TSwipeClockEmployeeParams p;
    p.EmployeeCode = Trim(ee.FieldText("CUSTOM_EMPLOYEE_NUMBER"));
    p.Employee = tw.Employee();
    p.LastName = ee.FieldText("LAST_NAME");
    p.FirstName = ee.FieldText("FIRST_NAME");
    p.MiddleName = ee.FieldText("MIDDLE_INITIAL");
    p.Designation = tw.Designation();
    p.Title = tw.Title();
    p.SSN = options.ExportSSN ? SsnDigits(ee) : tw.SSN();
    p.Dept =
        options.ExportDepartment ? Trim(ee.FieldText("CUSTOM_DEPARTMENT_NUMBER")) : tw.Department();
    p.Location = Trim(ee.CustomCompanyNumber());
    p.Supervisor = KeepUnless(AdditionalText(ee, "SC_SUPERVISOR"), tw.Supervisor(),
                              options.AllowClearingOfSupervisor);
    p.StartDate = HireDate(ee);
    p.Lunch = tw.LunchMinutes();
    p.LunchHours = static_cast<float>(tw.AutoLunchHours());
    if (options.ExportRates) {
        SetPayRates(p, ee.Rates());
    } else {
        p.PayRate0 = DecimalOrZero(tw.PayRate0());
        p.PayRate1 = DecimalOrZero(tw.PayRate1());
        p.PayRate2 = DecimalOrZero(tw.PayRate2());
        p.PayRate3 = DecimalOrZero(tw.PayRate3());
    }
    p.CardNum1 =
        KeepUnless(GetCardNumber1(ee), tw.CardNumber1(), options.AllowClearingOfCardNumber1);
    p.CardNum2 = KeepUnless(AdditionalText(ee, "SC_LOGIN_ID"), tw.CardNumber2(),
                            options.AllowClearingOfWebLogin);
    p.CardNum3 = tw.CardNumber3();
    p.Password = KeepUnless(GetAndCheckWebPassword(ee, logger), tw.Password(),
                            options.AllowClearingOfWebPassword);
    p.Schedule = tw.Schedule();
    p.ExportBlock = tw.Has("ExportBlock") && tw.ExportBlock() ? 1 : 0;
    return p;
}

TSwipeClockFieldsBuilder::TSwipeClockFieldsBuilder(ISwipeClockEEData& ee,
                                                   const TSwipeClockEEOptions& options,
                                                   IClockPtr clock)
    : ee_(ee), options_(options), clock_(std::move(clock)) {
    QZ_ASSERT("SwipeClockEmployeeValues", clock_ != nullptr);
}

void TSwipeClockFieldsBuilder::AddFieldAsOf(const std::string& name, const TVariant& value,
                                            TDateTime date) {
    fields_.push_back({DateToSwipeClockDate(date), name, value.IsNull() ? "" : value.AsText()});
}

void TSwipeClockFieldsBuilder::AddField(const std::string& name, const TVariant& value) {
    AddFieldAsOf(name, value, clock_->Now());
}

bool TSwipeClockFieldsBuilder::AddFieldIfNotEmpty(const std::string& name, const TVariant& value,
                                                  bool allowEmpty) {
    std::string text = value.IsNull() ? std::string() : value.AsText();
    if (Trim(text).empty() && !allowEmpty) return false;
    AddField(name, text);
    return true;
}

bool TSwipeClockFieldsBuilder::AddFieldIfNotEmpty(const std::string& name,
                                                  const TSCAdditionalField& field,
                                                  bool allowEmpty) {
    if (!field.Found) return false;
    return AddFieldIfNotEmpty(name, field.Value, allowEmpty);
}

void TSwipeClockFieldsBuilder::AddDepartmentField(const std::string& name,
                                                  const std::string& additionalFieldName,
                                                  const TSCRateItem& rateItem) {
    if (options_.ExportRates && !Trim(rateItem.Department).empty())
        AddField(name, rateItem.Department);
    else
        AddFieldIfNotEmpty(name, ee_.AdditionalField(additionalFieldName), false);
}
