#pragma once

#include <array>
#include <memory>
#include <string>

#include "common/DateTime.h"
#include "common/Variant.h"

// What the employee operations of the time clock connection read about one payroll employee:
// a row of the payroll's employee fields, its additional fields and its first pay rates. The
// payroll employee data of the export provides it (an adapter over the payroll tables);
// tests give a plain map.
struct TSCAdditionalField {
    bool Found = false;
    TVariant Value;  // null when not found
};

struct TSCRateItem {
    double Rate = 0;
    std::string Department;  // the rate's custom department number
    TDateTime EffectiveDate;
};

class ISwipeClockEEData {
  public:
    virtual ~ISwipeClockEEData() = default;
    // The current employee's column as text ("" for null); dates as TDateTime (0 for null).
    virtual std::string FieldText(const std::string& column) = 0;
    virtual TDateTime FieldDate(const std::string& column) = 0;
    virtual TSCAdditionalField AdditionalField(const std::string& name) = 0;
    virtual std::array<double, 4> Rates() = 0;           // first four rates, 0 when missing
    virtual std::array<TSCRateItem, 10> RatesTWP() = 0;  // first ten rate rows
    // The payroll company's custom company number (the location in a consolidated database).
    virtual std::string CustomCompanyNumber() = 0;
};

// The employee export options that the time clock connection reads, in their stored order.
struct TSwipeClockEEOptions {
    bool ExportSSN = false;
    bool ExportRates = false;
    bool ExportBranch = false;
    bool ExportDepartment = false;
    bool AllowClearingOfCardNumber1 = false;
    bool AllowClearingOfSupervisor = false;
    bool AllowClearingOfWebPassword = false;
    bool AllowClearingOfWebLogin = false;
    bool UseTimeClockNumber = false;
    bool UseEeAddInfo = false;
    bool UseEeCode = false;
};
