#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "log/Logger.h"
#include "timeclock/Api12Types.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/SwipeClockEEData.h"

// The parameter values of AddEmployee and UpdateEmployee of the employee web service, in the
// order they are sent (Employee is sent by UpdateEmployee only).
struct TSwipeClockEmployeeParams {
    std::string EmployeeCode;
    int64_t Employee = 0;
    std::string LastName, FirstName, MiddleName;
    std::string Designation, Title;
    std::string SSN;
    std::string Dept;
    std::string Location;
    std::string Supervisor;
    std::string StartDate;
    int64_t Lunch = 0;
    float LunchHours = 0;
    std::string PayRate0 = "0.0", PayRate1 = "0.0", PayRate2 = "0.0", PayRate3 = "0.0";
    std::string CardNum1, CardNum2, CardNum3;
    std::string Password;
    std::string Options, Home1, Home2, Home3, Schedule;
    int64_t ExportBlock = 0;
};

// A rate as an xsd:decimal text: the usual float-to-text form, or plain digits where that form
// would use an exponent (the decimal type has none).
std::string DecimalText(double value);
// A single-precision value in its shortest form ("0.1", not the digits of its double).
std::string SingleText(float value);

// TIME_CLOCK_NUMBER trimmed, or CUSTOM_EMPLOYEE_NUMBER trimmed when that is empty.
std::string GetCardNumber1(ISwipeClockEEData& ee);
// The additional field SC_PASSWORD; warns "Web password must be at least 8 characters" when it
// is not empty and shorter than 8 characters, and returns it all the same.
std::string GetAndCheckWebPassword(ISwipeClockEEData& ee, ICommonLogger& logger);
// The employee's TimeWorks Plus logins as sorted comma text (see the options Use...).
std::string GetTWPClockNumbers(ISwipeClockEEData& ee, const TSwipeClockEEOptions& options);

// The payroll value when clearing is allowed or it is not blank; else the TimeWorks value.
std::string KeepUnless(const std::string& payrollValue, const std::string& timeWorksValue,
                       bool clearingAllowed);

TSwipeClockEmployeeParams MakeAddEmployeeParams(ISwipeClockEEData& ee,
                                                const TSwipeClockEEOptions& options,
                                                bool consolidated, ICommonLogger& logger);
TSwipeClockEmployeeParams MakeUpdateEmployeeParams(const TXMLEmployees& tw, ISwipeClockEEData& ee,
                                                   const TSwipeClockEEOptions& options,
                                                   ICommonLogger& logger);

// A date of the time clock service as "yyyy/mm/dd" whatever form it came in ("yyyy-mm-dd",
// with or without a time, or already "yyyy/mm/dd"); other texts are returned trimmed.
std::string NormalizeSwipeClockDate(const std::string& text);

// The record as it stands, in the form UpdateEmployee takes: sending it changes nothing.
TSwipeClockEmployeeParams RecordEmployeeParams(const TXMLEmployees& tw);

// The UpdateEmployee parameters that a plan may change, by name ("lastName", "payRate0"...).
bool IsPlannableEmployeeParam(const std::string& name);
// The record's values with the planned parameters taken from `payroll`: an update never
// rewrites what the plan does not list.
TSwipeClockEmployeeParams MergePlannedParams(const TSwipeClockEmployeeParams& record,
                                             const TSwipeClockEmployeeParams& payroll,
                                             const std::vector<std::string>& planned);

// Why TimeWorks would refuse a value, or "" when it takes it: texts must be XML 1.0 characters
// in UTF-8 (no control characters besides tab and line breaks); rates plain decimals below
// 10^15 without exponent; dates "yyyy/mm/dd" (or empty where allowed).
std::string TextValueProblem(const std::string& value);
std::string RateValueProblem(const std::string& value);
std::string DateValueProblem(const std::string& value, bool emptyAllowed);
// Fails naming the employee and the parameter when one value would be refused (the values of
// the parameters themselves are not shown: they may be private).
void CheckEmployeeParamsSendable(const TSwipeClockEmployeeParams& params);

// Builds the FieldsToUpdate of one employee for UpdateEmployeeFields (TimeWorks Plus).
class TSwipeClockFieldsBuilder {
  public:
    TSwipeClockFieldsBuilder(ISwipeClockEEData& ee, const TSwipeClockEEOptions& options,
                             IClockPtr clock = SystemClock());

    void AddFieldAsOf(const std::string& name, const TVariant& value, TDateTime date);
    void AddField(const std::string& name, const TVariant& value);  // effective now
    // Adds when the trimmed value is not empty or allowEmpty is set; returns whether it added.
    bool AddFieldIfNotEmpty(const std::string& name, const TVariant& value, bool allowEmpty);
    // The same for an additional field; nothing when the employee has no such field.
    bool AddFieldIfNotEmpty(const std::string& name, const TSCAdditionalField& field,
                            bool allowEmpty);
    // The rate item's department when ExportRates is on and it has one; else the additional
    // field through AddFieldIfNotEmpty.
    void AddDepartmentField(const std::string& name, const std::string& additionalFieldName,
                            const TSCRateItem& rateItem);

    const std::vector<FieldToUpdate>& Fields() const { return fields_; }

  private:
    ISwipeClockEEData& ee_;
    TSwipeClockEEOptions options_;
    IClockPtr clock_;
    std::vector<FieldToUpdate> fields_;
};
