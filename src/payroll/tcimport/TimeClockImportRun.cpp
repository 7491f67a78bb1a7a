#include "payroll/tcimport/TimeClockImportRun.h"

#include "common/Exceptions.h"
#include "payroll/tcimport/TimeClockImportFile.h"

namespace {

const char* const kOperation = "Timeclock import";

TTimeClockImportOutcome ImportIntoBatch(const TVelPayrollBatchDef& batch,
                                        IVelAPIConnection& connection,
                                        bool allowImportToBatchesWithEarnings,
                                        const TTimeClockDataCallback& getData,
                                        IUserInteraction& operatorUi) {
    TTCImportResult result;
    TTimeClockImportOutcome outcome;
    {
        TWaitScope wait(operatorUi, kOperation);
        if (!batch.HasChecks)
            throw EqzException("This payroll batch doesn't have auto-created checks");
        if (batch.HasEarnings && !allowImportToBatchesWithEarnings &&
            !operatorUi.Ask(TQuestionKind::YesNo,
                            "This payroll batch already has checks with earnings. You may be doing "
                            "import second time. Continue?"))
            throw EAbortSilent();
        TTimeClockImportData data = getData(batch);
        outcome.Total = CountImportFileLines(data.Data);
        outcome.ProblemSummary = data.ProblemSummary;
        if (outcome.Total == 0)
            throw EqzException("There is no timeclock data for the chosen period");
        result = connection.TCImport(batch, data);
    }
    outcome.Rejected = result.RejectedRecords;
    outcome.Accepted = static_cast<int64_t>(outcome.Total) - outcome.Rejected;
    outcome.LogFile = result.LogFile;
    return outcome;
}

void ReportOutcome(ICommonLogger& logger, const TTimeClockImportOutcome& outcome,
                   IUserInteraction& operatorUi) {
    const std::string checked = outcome.ProblemSummary.empty()
                                    ? ""
                                    : " (checked before sending: " + outcome.ProblemSummary + ")";
    if (outcome.Rejected <= 0) {
        logger.LogEvent(Format("%s completed", kOperation) + checked,
                        Format("%d check line%s accepted.", outcome.Accepted,
                               outcome.Accepted > 1 ? "s were" : " was") +
                            "\r\n\r\n" + outcome.LogFile);
        operatorUi.ShowMessage("Timeclock import completed" + checked);
        return;
    }
    std::string text;
    if (outcome.Accepted <= 0)
        text = Format("%s failed: all check lines were rejected.", kOperation);
    else
        text = Format("%s partially completed: %d check line%s rejected, %d %s accepted.",
                      kOperation, outcome.Rejected, outcome.Rejected > 1 ? "s were" : " was",
                      outcome.Accepted, outcome.Accepted > 1 ? "were" : "was");
    text += checked;
    logger.LogWarning(text + " See details.", outcome.LogFile);
    operatorUi.ShowError(text);
}

}  // namespace

TTimeClockImportData BuildTimeClockImportData(const TTimeClockRecs& recs, bool useEmployeePayRates,
                                              bool autoImportJobCodes, ICommonLogger& logger) {
    TTimeClockImportData data;
    data.Data = TimeClockRecsToText(recs, logger);
    data.LookupOption = 1;  // "Custom #"
    data.DBDTOption = 1;    // "Partial"
    data.FourDigitYear = false;
    data.FileFormat = 1;  // "Comma delimited"
    data.AutoImportJobCodes = autoImportJobCodes;
    data.UseEmployeePayRates = useEmployeePayRates;
    return data;
}

TTimeClockImportOutcome RunTimeClockImport(ICommonLogger& logger, const TVelPayrollBatchDef& batch,
                                           IVelAPIConnection& connection,
                                           bool allowImportToBatchesWithEarnings,
                                           const TTimeClockDataCallback& getData,
                                           IUserInteraction& operatorUi) {
    TLogBlockScope block(logger, kOperation);
    TTimeClockImportOutcome outcome;
    try {
        LogVelPayrollBatchDef(logger, batch);
        logger.LogEventFmt("%s started", kOperation);
        outcome = ImportIntoBatch(batch, connection, allowImportToBatchesWithEarnings, getData,
                                  operatorUi);
        ReportOutcome(logger, outcome, operatorUi);
    } catch (...) {
        logger.PassthroughExceptionAndWarnFmt("%s failed", kOperation);
    }
    return outcome;
}
