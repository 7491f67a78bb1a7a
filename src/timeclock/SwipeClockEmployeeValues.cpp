/*
 * Turns one payroll employee (ISwipeClockEEData) into the parameter values of the employee web
 * service, builds dated API12 field lists, and checks values before they are sent. Add parameters
 * come from payroll alone. Update parameters start from payroll but keep the TimeWorks record's
 * value for anything the options do not export and for blanks whose clearing is not allowed.
 * RecordEmployeeParams copies a record as it stands, and MergePlannedParams then overwrites only
 * the planned names with payroll values. CheckEmployeeParamsSendable throws EqzException on the
 * first value the service cannot take.
 */
#include "timeclock/SwipeClockEmployeeValues.h"

#include <algorithm>
#include <charconv>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/XMLDoc.h"

namespace {

std::string AdditionalText(ISwipeClockEEData& ee, const std::string& name) {
    TSCAdditionalField field = ee.AdditionalField(name);
    // Not found and null both give the empty text, so callers cannot tell them apart.
    return field.Found && !field.Value.IsNull() ? field.Value.AsText() : std::string();
}

std::string SsnDigits(ISwipeClockEEData& ee) {
    // Dashes are dropped before trimming, e.g. "1-2-3" becomes "123".
    return Trim(ReplaceAll(ee.FieldText("SOCIAL_SECURITY_NUMBER"), "-", ""));
}

std::string HireDate(ISwipeClockEEData& ee) {
    TDateTime hired = ee.FieldDate("CURRENT_HIRE_DATE");
    // A zero date (the interface's null) gives the empty text instead of a converted date.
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

// FloatToText's result is kept unless it holds an exponent. Otherwise the value is rewritten in
// fixed notation with 20 decimals, and trailing zeros and the dot are trimmed: 1e-05 gives
// "0.00001000000000000000", then "0.00001".
std::string DecimalText(double value) {
    std::string text = FloatToText(value);
    if (text.find_first_of("eE") == std::string::npos) return text;
    // 400 characters leave room for the integer digits of the largest doubles plus the 20
    // decimals.
    char buffer[400];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 20);
    if (ec != std::errc()) return "0";
    std::string fixed(buffer, end);
    if (fixed.find('.') != std::string::npos) {
        fixed.erase(fixed.find_last_not_of('0') + 1);
        if (fixed.back() == '.') fixed.pop_back();
    }
    // A tiny negative value rounds to "-0.000…", trims to "-0" and is sent as "0".
    return fixed == "-0" ? "0" : fixed;
}

// Shortest text that reads back as the same float, or "0" when the conversion fails.
std::string SingleText(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The time clock number, falling back to the employee code when it is blank.
std::string GetCardNumber1(ISwipeClockEEData& ee) {
    std::string clock = Trim(ee.FieldText("TIME_CLOCK_NUMBER"));
    return clock.empty() ? Trim(ee.FieldText("CUSTOM_EMPLOYEE_NUMBER")) : clock;
}

std::string GetAndCheckWebPassword(ISwipeClockEEData& ee, ICommonLogger& logger) {
    std::string password = AdditionalText(ee, "SC_PASSWORD");
    // A short password is only warned about; it is still returned and sent.
    if (!password.empty() && password.size() < 8)
        logger.LogWarning("Web password must be at least 8 characters");
    return password;
}

// Collects the time clock number, the three TWP login fields and the employee code, each only if
// its option is on, it is non-blank and it is not already listed. Duplicates are found
// case-insensitively, and the first one seen is kept.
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
    // The stable sort keeps values that CompareText ranks equal in the order they were collected.
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return CompareText(a, b) < 0;
    });
    std::string result;
    for (const std::string& item : list) {
        if (!result.empty()) result += ',';
        // An item holding a space, control character, comma or quote is quoted CSV-style with
        // inner quotes doubled: a"b becomes "a""b".
        result += NeedsQuotes(item) ? "\"" + ReplaceAll(item, "\"", "\"\"") + "\"" : item;
    }
    return result;
}

// A blank payroll value keeps the TimeWorks value unless clearing is allowed. Whichever value wins
// is returned untrimmed.
std::string KeepUnless(const std::string& payrollValue, const std::string& timeWorksValue,
                       bool clearingAllowed) {
    if (clearingAllowed || !Trim(payrollValue).empty()) return payrollValue;
    return timeWorksValue;
}

// Fields whose export option is off are left empty, as are CardNum3, Designation, Title and
// Schedule.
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
    // In a consolidated database the location is the company number, whatever ExportBranch says.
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

// The record supplies Employee, Designation, Title, lunch values, CardNum3 and Schedule unchanged,
// and it supplies every field the options leave unexported.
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
    // Unlike the add, the location is always the custom company number here, without regard to
    // ExportBranch.
    p.Location = Trim(ee.CustomCompanyNumber());
    p.Supervisor = KeepUnless(AdditionalText(ee, "SC_SUPERVISOR"), tw.Supervisor(),
                              options.AllowClearingOfSupervisor);
    p.StartDate = HireDate(ee);
    p.Lunch = tw.LunchMinutes();
    p.LunchHours = static_cast<float>(tw.AutoLunchHours());
    if (options.ExportRates) {
        SetPayRates(p, ee.Rates());
    } else {
        // Blank TimeWorks rates go back as "0" so the update does not carry an empty decimal.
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
    // Sent as 1 only when the record has ExportBlock and it is true; a missing element counts as
    // 0.
    p.ExportBlock = tw.Has("ExportBlock") && tw.ExportBlock() ? 1 : 0;
    return p;
}

TSwipeClockFieldsBuilder::TSwipeClockFieldsBuilder(ISwipeClockEEData& ee,
                                                   const TSwipeClockEEOptions& options,
                                                   IClockPtr clock)
    : ee_(ee), options_(options), clock_(std::move(clock)) {
    // The clock may not be null, because AddField dates every field with its Now().
    QZ_ASSERT("SwipeClockEmployeeValues", clock_ != nullptr);
}

void TSwipeClockFieldsBuilder::AddFieldAsOf(const std::string& name, const TVariant& value,
                                            TDateTime date) {
    // A null value is sent as the empty text, dated as given.
    fields_.push_back({DateToSwipeClockDate(date), name, value.IsNull() ? "" : value.AsText()});
}

void TSwipeClockFieldsBuilder::AddField(const std::string& name, const TVariant& value) {
    AddFieldAsOf(name, value, clock_->Now());
}

// A value that is blank after trimming is skipped unless allowEmpty is set. The untrimmed text is
// what gets added. The result tells whether a field was added.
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
    // A field that was not found is skipped even when allowEmpty is set.
    if (!field.Found) return false;
    return AddFieldIfNotEmpty(name, field.Value, allowEmpty);
}

void TSwipeClockFieldsBuilder::AddDepartmentField(const std::string& name,
                                                  const std::string& additionalFieldName,
                                                  const TSCRateItem& rateItem) {
    // The rate row's department is used only when rates are exported and it is non-blank;
    // otherwise the additional field is used, and a blank one adds nothing.
    if (options_.ExportRates && !Trim(rateItem.Department).empty())
        AddField(name, rateItem.Department);
    else
        AddFieldIfNotEmpty(name, ee_.AdditionalField(additionalFieldName), false);
}

// Text shorter than ten characters comes back trimmed. Slashes at positions 4 and 7 (yyyy/mm/dd)
// become dashes so the standard parser accepts the text. The parsed value is cut to its date and
// reformatted, and text that does not parse is returned trimmed.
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

// A rate of the record resent as it stands; a blank one as 0, since the service takes no empty
// decimal.
std::string RecordRate(const std::string& text) {
    const std::string trimmed = Trim(text);
    return trimmed.empty() ? std::string("0") : trimmed;
}

using TTextParam = std::string TSwipeClockEmployeeParams::*;

// A parameter the export can plan: its service name and the member of TSwipeClockEmployeeParams
// that holds it.
struct TPlannableParam {
    const char* Name;
    TTextParam Member;
};

// Only these text members can be planned; the numeric ones and the record-only texts cannot. The
// names must match exactly, including the case of "cardnum1" and "cardNum2".
constexpr TPlannableParam kPlannableParams[] = {
    {"lastName", &TSwipeClockEmployeeParams::LastName},
    {"firstName", &TSwipeClockEmployeeParams::FirstName},
    {"middleName", &TSwipeClockEmployeeParams::MiddleName},
    {"ssn", &TSwipeClockEmployeeParams::SSN},
    {"dept", &TSwipeClockEmployeeParams::Dept},
    {"location", &TSwipeClockEmployeeParams::Location},
    {"supervisor", &TSwipeClockEmployeeParams::Supervisor},
    {"startDate", &TSwipeClockEmployeeParams::StartDate},
    {"payRate0", &TSwipeClockEmployeeParams::PayRate0},
    {"payRate1", &TSwipeClockEmployeeParams::PayRate1},
    {"payRate2", &TSwipeClockEmployeeParams::PayRate2},
    {"payRate3", &TSwipeClockEmployeeParams::PayRate3},
    {"cardnum1", &TSwipeClockEmployeeParams::CardNum1},
    {"cardNum2", &TSwipeClockEmployeeParams::CardNum2},
    {"password", &TSwipeClockEmployeeParams::Password},
};

// Linear, case-sensitive search; null when the name is not in the table.
const TPlannableParam* FindPlannable(const std::string& name) {
    for (const TPlannableParam& param : kPlannableParams)
        if (name == param.Name) return &param;
    return nullptr;
}

// Length of the UTF-8 sequence at `at`, 0 when it is not valid UTF-8.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid. The caller must pass an index inside
    // the text.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms: the two bytes C0 80 decode to 0, which is below the two-byte minimum
    // 0x80.
    static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Code points above 0x10FFFF and UTF-16 surrogates are rejected as well.
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code == 0xFFFE || code == 0xFFFF) return 0;  // not XML characters either
    return length;
}

}  // namespace

// Copies the whole record so that a resend changes nothing it does not plan. Only the start date
// is normalized and blank rates become "0".
TSwipeClockEmployeeParams RecordEmployeeParams(const TXMLEmployees& tw) {
    TSwipeClockEmployeeParams p;
    p.EmployeeCode = tw.EmployeeCode();
    p.Employee = tw.Employee();
    p.LastName = tw.LastName();
    p.FirstName = tw.FirstName();
    p.MiddleName = tw.MiddleName();
    p.Designation = tw.Designation();
    p.Title = tw.Title();
    p.SSN = tw.SSN();
    p.Dept = tw.Department();
    p.Location = tw.Location();
    p.Supervisor = tw.Supervisor();
    p.StartDate = NormalizeSwipeClockDate(tw.StartDate());
    p.Lunch = tw.LunchMinutes();
    p.LunchHours = static_cast<float>(tw.AutoLunchHours());
    p.PayRate0 = RecordRate(tw.PayRate0());
    p.PayRate1 = RecordRate(tw.PayRate1());
    p.PayRate2 = RecordRate(tw.PayRate2());
    p.PayRate3 = RecordRate(tw.PayRate3());
    p.CardNum1 = tw.CardNumber1();
    p.CardNum2 = tw.CardNumber2();
    p.CardNum3 = tw.CardNumber3();
    p.Password = tw.Password();
    p.Options = tw.Options();
    p.Home1 = tw.Home1();
    p.Home2 = tw.Home2();
    p.Home3 = tw.Home3();
    p.Schedule = tw.Schedule();
    p.ExportBlock = tw.Has("ExportBlock") && tw.ExportBlock() ? 1 : 0;
    return p;
}

bool IsPlannableEmployeeParam(const std::string& name) {
    return FindPlannable(name) != nullptr;
}

// Starts from the record and copies only the planned members from the payroll parameters. A
// repeated name is harmless, and a name that is not plannable fails the assertion.
TSwipeClockEmployeeParams MergePlannedParams(const TSwipeClockEmployeeParams& record,
                                             const TSwipeClockEmployeeParams& payroll,
                                             const std::vector<std::string>& planned) {
    TSwipeClockEmployeeParams merged = record;
    for (const std::string& name : planned) {
        const TPlannableParam* param = FindPlannable(name);
        QZ_ASSERT("SwipeClockEmployeeValues", param != nullptr);
        merged.*(param->Member) = payroll.*(param->Member);
    }
    return merged;
}

// Each byte below 0x20 other than tab, LF and CR is reported with its decimal code before the
// UTF-8 check runs; otherwise the first invalid sequence is reported. An empty text passes.
std::string TextValueProblem(const std::string& value) {
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return Format("it holds the control character %d", static_cast<int>(c));
        const size_t length = Utf8SequenceLength(value, i);
        if (length == 0) return "it is not valid UTF-8 text";
        i += length;
    }
    return {};
}

// Accepts an optional leading minus, digits and at most one dot, with at least one digit, so "-"
// fails and ".5" passes. Leading zeros are not counted as integer digits: "0012.5" has 2. Sixteen
// or more integer digits, which is 10^15 or more, are rejected.
std::string RateValueProblem(const std::string& value) {
    const std::string trimmed = Trim(value);
    size_t i = trimmed.empty() || trimmed[0] != '-' ? 0 : 1;
    size_t digits = 0, dots = 0, integerDigits = 0;
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] >= '0' && trimmed[i] <= '9') {
            ++digits;
            if (dots == 0 && (integerDigits > 0 || trimmed[i] != '0')) ++integerDigits;
        } else if (trimmed[i] == '.' && dots == 0) {
            ++dots;
        } else {
            return "it is not a plain decimal number";
        }
    }
    if (digits == 0) return "it is not a plain decimal number";
    if (integerDigits > 15) return "it is 10^15 or more, more than TimeWorks keeps";
    return {};
}

// Only the exact form dddd/dd/dd passes, with a year of 1753 or later and a real calendar date, so
// month 13 or a 30 February fails. An empty text passes only when emptyAllowed is set.
std::string DateValueProblem(const std::string& value, bool emptyAllowed) {
    if (value.empty()) return emptyAllowed ? std::string() : "it is empty";
    const bool shaped = value.size() == 10 && value[4] == '/' && value[7] == '/' &&
                        std::all_of(value.begin(), value.end(),
                                    [](char c) { return (c >= '0' && c <= '9') || c == '/'; });
    TDateParts parts;
    TDateTime date;
    if (shaped) {
        parts.Year = std::stoi(value.substr(0, 4));
        parts.Month = std::stoi(value.substr(5, 2));
        parts.Day = std::stoi(value.substr(8, 2));
    }
    if (!shaped || parts.Year < 1753 || !TryEncodeDateTime(parts, date))
        return "it is not a date TimeWorks takes";
    return {};
}

// Checks in a fixed order: the employee code must be non-blank, then every text is checked, then
// the start date (which may be empty), then the four rates. The first problem throws. An empty
// rate fails the decimal check, which is why blank rates are turned into "0" elsewhere.
void CheckEmployeeParamsSendable(const TSwipeClockEmployeeParams& p) {
    const std::pair<const char*, const std::string*> texts[] = {{"employeeCode", &p.EmployeeCode},
                                                                {"lastName", &p.LastName},
                                                                {"firstName", &p.FirstName},
                                                                {"middleName", &p.MiddleName},
                                                                {"designation", &p.Designation},
                                                                {"title", &p.Title},
                                                                {"ssn", &p.SSN},
                                                                {"dept", &p.Dept},
                                                                {"location", &p.Location},
                                                                {"supervisor", &p.Supervisor},
                                                                {"cardnum1", &p.CardNum1},
                                                                {"cardNum2", &p.CardNum2},
                                                                {"cardNum3", &p.CardNum3},
                                                                {"password", &p.Password},
                                                                {"options", &p.Options},
                                                                {"home1", &p.Home1},
                                                                {"home2", &p.Home2},
                                                                {"home3", &p.Home3},
                                                                {"schedule", &p.Schedule}};
    // For example, code " E1 " with a bad ssn reports "Employee E1 cannot be sent to TimeWorks:
    // the value of ssn …".
    auto fail = [&p](const char* name, const std::string& problem) {
        throw EqzException(
            Format("Employee %s cannot be sent to TimeWorks: the value of %s cannot "
                   "be taken by TimeWorks (%s)",
                   Trim(p.EmployeeCode), name, problem));
    };
    if (Trim(p.EmployeeCode).empty()) fail("employeeCode", "it is empty");
    for (const auto& [name, value] : texts)
        if (std::string problem = TextValueProblem(*value); !problem.empty()) fail(name, problem);
    if (std::string problem = DateValueProblem(p.StartDate, true); !problem.empty())
        fail("startDate", problem);
    const std::pair<const char*, const std::string*> rates[] = {{"payRate0", &p.PayRate0},
                                                                {"payRate1", &p.PayRate1},
                                                                {"payRate2", &p.PayRate2},
                                                                {"payRate3", &p.PayRate3}};
    for (const auto& [name, value] : rates)
        if (std::string problem = RateValueProblem(*value); !problem.empty()) fail(name, problem);
}
