#pragma once

#include <string>

#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelTypes.h"
#include "payroll/tcimport/ImportLedger.h"

// How one import call is guarded against importing twice.
struct TImportGuard {
    std::string LedgerFile = TImportLedger::DefaultFileName();
    std::string Origin = "window";  // "window" or the task identifier
    // Asked (default No) before the same data goes into the same batch again; without an
    // operator such an import is refused.
    IUserInteraction* Operator = nullptr;
};

struct TSentImport {
    TTCImportResult Result;
    // The answer was lost but the batch shows that the import landed; Result is not known.
    bool AnswerLost = false;
    std::string LostText;     // "The import reached the payroll: batch N now has M checks ..."
    std::string LostDetails;  // why the answer was lost
};

// The number of checks of a batch and of those with earnings, read from the server now.
struct TBatchCounts {
    int64_t Checks = 0;
    int64_t WithEarnings = 0;
};
TBatchCounts ReadBatchCounts(IVelAPIConnection& connection, ICommonLogger& logger,
                             const TVelPayrollBatchDef& batch);

// Sends an import once. Before the call: reads the batch, refuses (or asks about) data already
// imported into the batch while it still has checks with earnings, and records the import in
// the ledger. After it: records what the server answered. When the answer is lost after the
// request left, reads the batch again and tells whether the import landed; it never sends the
// import again by itself. Errors: "already imported" refusals, "The import did not reach the
// payroll...", "The import may have reached the payroll..." and every error of the call.
TSentImport SendTimeClockImport(IVelAPIConnection& connection, ICommonLogger& logger,
                                const TVelPayrollBatchDef& batch, const TTimeClockImportData& data,
                                const TImportGuard& guard);
