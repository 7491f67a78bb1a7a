#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/ConnectionSettings.h"
#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelQueries.h"

struct TEeAdditionalField {
    bool Found = false;
    TVariant Value;  // null when not found
};

struct TRateItemTWP {
    double Rate = 0.0;
    std::string Department;  // custom department number
    TDateTime EffectiveDate;
};

// One company's payroll employees for the export: the employee list, and on first use their
// additional fields and pay rates (detail tables that follow the current employee).
class TVelEEData {
  public:
    // Loads the employee list.
    TVelEEData(IVelAPIConnectionPtr connection, const TVelCompanyDef& company,
               ICommonLoggerPtr logger, IWaitIndicator& wait = NoWaitIndicator());
    ~TVelEEData();

    const TVelCompanyDef& Company() const { return company_; }
    TMemTable& Employees() { return *employees_; }
    TMemTable& EEAdditionalFields();  // loaded on first use
    TMemTable& EERates();             // loaded on first use

    // Positions on the employee whose trimmed CUSTOM_EMPLOYEE_NUMBER equals the trimmed number
    // (of several, the first active one, else the first); when there is none the table is left
    // past its last row.
    bool LocateEE(const std::string& number);

    // The current employee's additional field of that name (trimmed names, exact comparison).
    TVariant GetEEAdditionalField(const std::string& name);
    TEeAdditionalField GetEEAdditionalFieldVal(const std::string& name);

    std::array<double, 4> GetEERatesArray();
    std::array<TRateItemTWP, 10> GetEERatesArrayTWP();

    // The text of a column in a view row of the additional fields ("" for null), and whether it
    // is non-blank.
    static std::string GetStr(const TMemTable& fields, int row, const std::string& column);
    static bool IsSet(const TMemTable& fields, int row, const std::string& column);

  private:
    TDataSetPtr Load(const std::string& title, const std::string& fileName);

    IVelAPIConnectionPtr connection_;
    TVelCompanyDef company_;
    ICommonLoggerPtr logger_;
    IWaitIndicator& wait_;
    TDataSetPtr employees_;
    TDataSetPtr additionalFields_;
    TDataSetPtr rates_;
    std::unordered_map<std::string, int> rowOfNumber_;  // trimmed number -> first row
    bool indexed_ = false;
};
