/*
 * Implements the in-memory IExportPayroll. A current index, set by MoveToEmployee or LocateEE,
 * selects one employee. Every field, additional-field and rate reader goes through Current(),
 * which throws when that index is out of range.
 */
#include "FakePayroll.h"

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/XMLDoc.h"

TFakeEmployee& TFakePayroll::Add(const std::string& code, const std::string& terminationCode) {
    TFakeEmployee employee;
    employee.Fields["CUSTOM_EMPLOYEE_NUMBER"] = code;
    employee.Fields["CURRENT_TERMINATION_CODE"] = terminationCode;
    Employees.push_back(employee);
    return Employees.back();
}

TFakeEmployee& TFakePayroll::Current() {
    if (current_ < 0 || current_ >= EmployeeCount()) throw EqzException("No current employee");
    return Employees[static_cast<size_t>(current_)];
}

bool TFakePayroll::LocateEE(const std::string& code) {
    for (int i = 0; i < EmployeeCount(); ++i) {
        // Both sides are trimmed, so " 100" finds "100"; with duplicate codes the first wins.
        if (Trim(Employees[i].Fields["CUSTOM_EMPLOYEE_NUMBER"]) == Trim(code)) {
            current_ = i;
            return true;
        }
    }
    // On a miss the index points past the end, so a following read throws instead of returning the
    // previous employee.
    current_ = EmployeeCount();
    return false;
}

bool TFakePayroll::AcceptedByFilter(ICommonLogger&) {
    return !Filter || Filter(Current());
}

std::string TFakePayroll::FieldText(const std::string& column) {
    auto& fields = Current().Fields;
    auto found = fields.find(column);
    return found == fields.end() ? std::string() : found->second;
}

TDateTime TFakePayroll::FieldDate(const std::string& column) {
    const std::string text = FieldText(column);
    return text.empty() ? TDateTime() : StdDateToDate(text);
}

TSCAdditionalField TFakePayroll::AdditionalField(const std::string& name) {
    const std::string code = Current().Fields["CUSTOM_EMPLOYEE_NUMBER"];
    // Conflicting is compared with the employee number, so every additional field of a listed
    // employee throws.
    if (std::find(Conflicting.begin(), Conflicting.end(), code) != Conflicting.end())
        throw EqzException(
            Format("There is more than one entry for the additional field '%s' ('%s' and '%s')",
                   name, "a", "b"));
    auto& additional = Current().Additional;
    auto found = additional.find(name);
    // An absent field gives the default result; a present one gives found plus its value, even
    // when that value is empty.
    if (found == additional.end()) return {};
    return {true, TVariant(found->second)};
}

std::array<double, 4> TFakePayroll::Rates() {
    std::array<double, 4> rates{};
    const auto& items = Current().Rates;
    // Keeps at most four rates; for example, rates 20 and 21.25 give {20, 21.25, 0, 0}.
    for (size_t i = 0; i < 4 && i < items.size(); ++i) rates[i] = items[i].Rate;
    return rates;
}

std::array<TSCRateItem, 10> TFakePayroll::RatesTWP() {
    std::array<TSCRateItem, 10> rates{};
    const auto& items = Current().Rates;
    for (size_t i = 0; i < 10 && i < items.size(); ++i) rates[i] = items[i];
    return rates;
}
