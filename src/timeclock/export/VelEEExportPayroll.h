#pragma once

#include <functional>
#include <memory>
#include <string>

#include "payroll/EEFilter.h"
#include "payroll/VelEEData.h"
#include "timeclock/export/ExportPayroll.h"

// The payroll employees of the export read from the payroll server's tables (TVelEEData),
// tested against the export's employee filter.
class TVelEEExportPayroll : public IExportPayroll {
  public:
    // accept: whether the employee table's current row passes the filter (logging a debug
    // line); logFilter: the filter as context items.
    using TAcceptFunction = std::function<bool(ICommonLogger&, const TMemTable&)>;
    using TLogFilterFunction = std::function<void(ICommonLogger&)>;

    TVelEEExportPayroll(std::unique_ptr<TVelEEData> data, TAcceptFunction accept,
                        TLogFilterFunction logFilter);

    TVelEEData& Data() { return *data_; }

    int EmployeeCount() override;
    void MoveToEmployee(int index) override;
    bool LocateEE(const std::string& code) override;
    bool AcceptedByFilter(ICommonLogger& logger) override;
    void LogFilter(ICommonLogger& logger) override;
    std::vector<std::pair<std::string, std::string>> UnreadableFields() override;

    // A column the employee list does not carry reads as blank; the e-mail address may come
    // as E_MAIL_ADDRESS.
    std::string FieldText(const std::string& column) override;
    TDateTime FieldDate(const std::string& column) override;
    TSCAdditionalField AdditionalField(const std::string& name) override;
    std::array<double, 4> Rates() override;
    std::array<TSCRateItem, 10> RatesTWP() override;
    std::string CustomCompanyNumber() override;

  private:
    const TVariant* Column(const std::string& column);

    std::unique_ptr<TVelEEData> data_;
    TAcceptFunction accept_;
    TLogFilterFunction logFilter_;
};

// The export's payroll side for one company: its employees tested against the filter.
std::unique_ptr<IExportPayroll> CreateExportPayroll(std::unique_ptr<TVelEEData> data,
                                                    const TEEFilter& filter);

// What RunEmployeeExport calls to fetch the company's employees (through the payroll
// connection, inside the export's log block) and wrap them with the filter.
std::function<std::unique_ptr<IExportPayroll>()> VelExportPayrollFactory(
    IVelAPIConnectionPtr connection, const TVelCompanyDef& company, const TEEFilter& filter,
    ICommonLoggerPtr logger, IWaitIndicator& wait);
