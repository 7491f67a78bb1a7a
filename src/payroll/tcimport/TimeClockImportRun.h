#pragma once

#include <functional>
#include <string>

#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelTypes.h"
#include "payroll/tcimport/TimeClockImportCall.h"
#include "payroll/tcimport/TimeClockRec.h"

// The import file with the fixed options this system imports with: employees looked up by
// custom number, partial D/B/D/T match, two-digit years, comma-delimited.
TTimeClockImportData BuildTimeClockImportData(const TTimeClockRecs& recs, bool useEmployeePayRates,
                                              bool autoImportJobCodes, ICommonLogger& logger);

// Produces the import data for a batch (the card conversion of its period).
using TTimeClockDataCallback = std::function<TTimeClockImportData(const TVelPayrollBatchDef&)>;

// What the server made of an import.
struct TTimeClockImportOutcome {
    size_t Total = 0;  // lines sent
    int64_t Rejected = 0;
    int64_t Accepted = 0;
    std::string LogFile;  // the server's import log
    std::string ProblemSummary;  // of the check before sending, "" when it found none
    bool AnswerLost = false;  // the import landed but its answer was lost: counts unknown
};

// The interactive import into a payroll batch: checks the batch, asks before a second import
// (unless allowed), gets the data from the callback, sends it through SendTimeClockImport
// (the operator is asked before the same data goes into the batch again) and reports the
// outcome to the operator. Rejected lines are reported, not raised; every other failure passes
// on after it is logged once with the warning "Timeclock import failed".
TTimeClockImportOutcome RunTimeClockImport(ICommonLogger& logger, const TVelPayrollBatchDef& batch,
                                           IVelAPIConnection& connection,
                                           bool allowImportToBatchesWithEarnings,
                                           const TTimeClockDataCallback& getData,
                                           IUserInteraction& operatorUi,
                                           const TImportGuard& guard = {});
