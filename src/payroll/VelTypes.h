#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/DateTime.h"
#include "payroll/XmlRpc.h"

// A payroll of a company.
struct TVelPayrollDef {
    TVelCompanyDef Company;
    TDateTime CheckDate;
    int32_t RunNumber = 0;
    int32_t PrNbr = 0;  // internal payroll number
};

// A batch of a payroll.
struct TVelPayrollBatchDef {
    TVelCompanyDef Company;
    TDateTime CheckDate;
    int32_t RunNumber = 0;
    int32_t PrNbr = 0;
    int32_t PrBatchNbr = 0;  // internal batch number
    TDateTime PeriodBeginDate;
    TDateTime PeriodEndDate;
    bool HasChecks = false;
    bool HasEarnings = false;
};

// What the time clock import call sends besides the batch.
struct TTimeClockImportData {
    std::string Data;          // the whole import file
    uint8_t LookupOption = 0;  // 0 "Name", 1 "Custom #", 2 "SSN"
    uint8_t DBDTOption = 0;    // 0 "Full", 1 "Partial"
    bool FourDigitYear = false;
    uint8_t FileFormat = 0;  // 0 "Fixed positions", 1 "Comma delimited"
    bool AutoImportJobCodes = false;
    bool UseEmployeePayRates = false;
    // Counts of the problems the check before sending found ("" when none); not sent.
    std::string ProblemSummary;
};

struct TTCImportResult {
    int64_t RejectedRecords = 0;
    std::string LogFile;
};

struct TVelReportDef {
    TXmlRpcValue Params = TXmlRpcValue::Struct();
    std::string Kind;
    int32_t ReportNbr = 0;
};

struct TVelPrReportDef {
    int32_t Number = 0;
    TDateTime CheckDate;
    std::string CheckNbrList;
};

struct TVelXImportInputFile {
    std::string FileName;
    std::string FileData;  // the file's bytes
};
using TVelXImportInputFiles = std::vector<TVelXImportInputFile>;

struct TVelXImportResult {
    int64_t InputRowsAmount = 0;
    int64_t ImportedRowsAmount = 0;
    std::string ErrorsList;
    int64_t RealErrorsAmount = 0;
    int64_t WarningsAmount = 0;
};
using TVelXImportResults = std::vector<TVelXImportResult>;

// The names under which the import options are logged.
std::string LookupOptionName(uint8_t value);
std::string DBDTOptionName(uint8_t value);
std::string FileFormatName(uint8_t value);

// Context items of a payroll batch: the company key, "Pr", "Internal Pr#", "Internal Batch#".
void LogVelPayrollBatchDef(ICommonLogger& logger, const TVelPayrollBatchDef& batch);
// "Pr" as "%s (run #%d)" with the check date as a date and the run number.
std::string PayrollCaption(TDateTime checkDate, int32_t runNumber);
