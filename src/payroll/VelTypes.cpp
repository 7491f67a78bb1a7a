#include "payroll/VelTypes.h"

#include "common/TextUtils.h"

// Turns option codes and payroll keys into the texts written to the log; an unknown code is shown
// as its decimal number, so LookupOptionName(7) gives "7".
std::string LookupOptionName(uint8_t value) {
    switch (value) {
        case 0:
            return "Name";
        case 1:
            return "Custom #";
        case 2:
            return "SSN";
    }
    return std::to_string(value);
}

std::string DBDTOptionName(uint8_t value) {
    switch (value) {
        case 0:
            return "Full";
        case 1:
            return "Partial";
    }
    return std::to_string(value);
}

std::string FileFormatName(uint8_t value) {
    switch (value) {
        case 0:
            return "Fixed positions";
        case 1:
            return "Comma delimited";
    }
    return std::to_string(value);
}

std::string PayrollCaption(TDateTime checkDate, int32_t runNumber) {
    TDateParts p = DecodeDateTime(checkDate);
    // Month and day are unpadded and the year has four digits; the run number follows in
    // parentheses.
    return Format("%d/%d/%04d (run #%d)", p.Month, p.Day, p.Year, runNumber);
}

void LogVelPayrollBatchDef(ICommonLogger& logger, const TVelPayrollBatchDef& batch) {
    // The company items come first, then the payroll and batch items.
    LogVelCompanyDef(logger, batch.Company);
    logger.LogContextItem("Pr", PayrollCaption(batch.CheckDate, batch.RunNumber));
    logger.LogContextItem("Internal Pr#", std::to_string(batch.PrNbr));
    logger.LogContextItem("Internal Batch#", std::to_string(batch.PrBatchNbr));
}
