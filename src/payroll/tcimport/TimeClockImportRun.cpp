/*
 * Runs one time clock import into a payroll batch and reports it to the log and the operator.
 * ImportIntoBatch checks the batch flags, gets the import data from the callback, and sends it
 * through SendTimeClockImport. ReportOutcome turns the resulting counts into a log entry and a
 * message. RunTimeClockImport wraps both in one log block and catches every exception, so the
 * caller always gets an outcome, left at its defaults when the import stopped early.
 * BuildTimeClockImportData turns records into file text with fixed import options.
 */
#include "payroll/tcimport/TimeClockImportRun.h"

#include "common/Exceptions.h"
#include "payroll/tcimport/TimeClockImportFile.h"

namespace {

const char* const kOperation = "Timeclock import";

TTimeClockImportOutcome ImportIntoBatch(ICommonLogger& logger, const TVelPayrollBatchDef& batch,
                                        IVelAPIConnection& connection,
                                        bool allowImportToBatchesWithEarnings,
                                        const TTimeClockDataCallback& getData,
                                        IUserInteraction& operatorUi, const TImportGuard& guard) {
    TSentImport sent;
    TTimeClockImportOutcome outcome;
    {
        // The wait scope covers only the checks, the data callback and the call, and it ends
        // before ReportOutcome shows anything.
        TWaitScope wait(operatorUi, kOperation);
        if (!batch.HasChecks)
            throw EqzException("This payroll batch doesn't have auto-created checks");
        // This question is based on the batch flags alone and comes before the ledger check in
        // SendTimeClockImport. allowImportToBatchesWithEarnings skips it, and No aborts silently.
        if (batch.HasEarnings && !allowImportToBatchesWithEarnings &&
            !operatorUi.Ask(TQuestionKind::YesNo,
                            "This payroll batch already has checks with earnings. You may be doing "
                            "import second time. Continue?"))
            throw EAbortSilent();
        TTimeClockImportData data = getData(batch);
        // Zero lines means an error before anything is recorded in the ledger or sent.
        outcome.Total = CountImportFileLines(data.Data);
        outcome.ProblemSummary = data.ProblemSummary;
        if (outcome.Total == 0)
            throw EqzException("There is no timeclock data for the chosen period");
        // The copy gives the repeat question this window's operator when the guard has none,
        // leaving the caller's guard unchanged.
        TImportGuard asking = guard;
        if (asking.Operator == nullptr) asking.Operator = &operatorUi;
        sent = SendTimeClockImport(connection, logger, batch, data, asking);
    }
    // LogFile holds LostText, a CRLF, then the details. ReportOutcome splits it at the first CRLF.
    if (sent.AnswerLost) {
        outcome.AnswerLost = true;
        outcome.LogFile = sent.LostText + "\r\n" + sent.LostDetails;
        return outcome;
    }
    outcome.Rejected = sent.Result.RejectedRecords;
    // For example, 20 lines with 3 rejected gives 17 accepted.
    outcome.Accepted = static_cast<int64_t>(outcome.Total) - outcome.Rejected;
    outcome.LogFile = sent.Result.LogFile;
    return outcome;
}

void ReportOutcome(ICommonLogger& logger, const TTimeClockImportOutcome& outcome,
                   IUserInteraction& operatorUi) {
    const std::string checked = outcome.ProblemSummary.empty()
                                    ? ""
                                    : " (checked before sending: " + outcome.ProblemSummary + ")";
    if (outcome.AnswerLost) {
        // Landed, so not a failure; but which lines the server took is not known.
        const std::string text = outcome.LogFile.substr(0, outcome.LogFile.find("\r\n"));
        logger.LogWarning(text + ". Its answer was lost: check the batch for rejected lines.",
                          outcome.LogFile);
        operatorUi.ShowMessage(text + ".\n\nThe server's answer was lost, so the accepted and "
                                      "rejected lines are not known: check the batch.");
        return;
    }
    // Zero or fewer rejected lines counts as complete. The plural follows Accepted, so 1 gives "1
    // check line was accepted." and 5 gives "5 check lines were accepted.".
    if (outcome.Rejected <= 0) {
        logger.LogEvent(Format("%s completed", kOperation) + checked,
                        Format("%d check line%s accepted.", outcome.Accepted,
                               outcome.Accepted > 1 ? "s were" : " was") +
                            "\r\n\r\n" + outcome.LogFile);
        operatorUi.ShowMessage("Timeclock import completed" + checked);
        return;
    }
    std::string text;
    // Rejected lines with none accepted are reported as a failure, not as a partial import.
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
                                           IUserInteraction& operatorUi, const TImportGuard& guard) {
    // The log block spans the whole run, so the batch definition, the start event and any failure
    // share one block.
    TLogBlockScope block(logger, kOperation);
    TTimeClockImportOutcome outcome;
    try {
        LogVelPayrollBatchDef(logger, batch);
        logger.LogEventFmt("%s started", kOperation);
        // If ReportOutcome throws, the filled outcome is still returned after the handlers below.
        outcome = ImportIntoBatch(logger, batch, connection, allowImportToBatchesWithEarnings, getData,
                                  operatorUi, guard);
        ReportOutcome(logger, outcome, operatorUi);
    } catch (const EAbortSilent&) {
        // A question answered No, or Cancel: the operator's choice, not a failure.
        logger.PassthroughException();
    } catch (...) {
        // Every other exception, an EqzException included, is logged as a warning and not
        // rethrown, so the caller sees only the outcome.
        logger.PassthroughExceptionAndWarnFmt("%s failed", kOperation);
    }
    return outcome;
}
