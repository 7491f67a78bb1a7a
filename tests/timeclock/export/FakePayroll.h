#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "timeclock/export/ExportPayroll.h"

// Payroll employees held in memory, for tests of the synchronizer's rules.
struct TFakeEmployee {
    std::map<std::string, std::string> Fields;      // column -> text; dates as "yyyy-mm-dd"
    std::map<std::string, std::string> Additional;  // present additional fields
    std::vector<TSCRateItem> Rates;
    std::map<std::string, std::string> Unreadable;  // column -> text the payroll sent
};

class TFakePayroll : public IExportPayroll {
  public:
    std::vector<TFakeEmployee> Employees;
    std::string CompanyCode = "CO1";
    std::function<bool(const TFakeEmployee&)> Filter;  // none: everyone is accepted
    std::vector<std::string> Conflicting;              // additional fields that fail when read

    TFakeEmployee& Add(const std::string& code, const std::string& terminationCode = "A");

    int EmployeeCount() override { return static_cast<int>(Employees.size()); }
    void MoveToEmployee(int index) override { current_ = index; }
    bool LocateEE(const std::string& code) override;
    bool AcceptedByFilter(ICommonLogger& logger) override;
    void LogFilter(ICommonLogger&) override {}
    std::vector<std::pair<std::string, std::string>> UnreadableFields() override {
        return {Current().Unreadable.begin(), Current().Unreadable.end()};
    }

    std::string FieldText(const std::string& column) override;
    TDateTime FieldDate(const std::string& column) override;
    TSCAdditionalField AdditionalField(const std::string& name) override;
    std::array<double, 4> Rates() override;
    std::array<TSCRateItem, 10> RatesTWP() override;
    std::string CustomCompanyNumber() override { return CompanyCode; }

  private:
    TFakeEmployee& Current();
    int current_ = 0;
};
