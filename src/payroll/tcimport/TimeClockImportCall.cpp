/*
 * Guards one time clock import call with the import ledger, so the same data is not imported twice
 * into a batch and an import whose answer was lost is never resent. SendTimeClockImport reads the
 * batch counts, checks the ledger for an earlier landed import of the same file, records a Sending
 * entry, makes the call, and records one outcome for that entry. When the server's answer is lost,
 * the only evidence used is the number of checks with earnings, read before and after the call. A
 * ledger that fails after the call only produces a warning, and the entry stays Sending.
 */
#include "payroll/tcimport/TimeClockImportCall.h"

#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "payroll/VelQueries.h"
#include "payroll/tcimport/TimeClockImportFile.h"

namespace {

// The ledger keeps its own date text; the operator reads ISO 8601.
std::string IsoSentAt(const std::string& sentAt) {
    // A zero date value falls back to the stored text unchanged.
    const TDateTime value = TextToDate(sentAt);
    return value.IsZero() ? sentAt : FormatDateTimeIso(value);
}

std::string Describe(const TImportLedgerEntry& entry) {
    return Format("import #%d of %s (%s, %d lines, %s)", entry.Id, IsoSentAt(entry.SentAt),
                  entry.Origin, entry.Lines, ImportOutcomeName(entry.Outcome));
}

// Before the call: the same file already went into this batch and may still be there.
void RefuseRepeatedImport(TImportLedger& ledger, const TImportLedgerBatch& key,
                          const TVelPayrollBatchDef& batch, const TBatchCounts& counts,
                          const std::string& fileText, const TImportGuard& guard) {
    // The ledger is consulted only while the batch has checks with earnings. At zero, even a
    // matching earlier entry lets the import through.
    if (counts.WithEarnings <= 0) return;  // earnings cleared since: the data may go in again
    // The list is oldest first, so earlier.back() names the most recent matching import.
    std::vector<TImportLedgerEntry> earlier = ledger.FindLanded(key, fileText);
    if (earlier.empty()) return;
    const std::string what =
        Format("The same data was already imported into batch %d: %s; the batch has %d checks "
               "with earnings",
               batch.PrBatchNbr, Describe(earlier.back()), counts.WithEarnings);
    // Without an operator the repeat is refused outright. Answering No throws EAbortSilent, which
    // RunTimeClockImport treats as the operator's choice and not as a failure.
    if (guard.Operator == nullptr)
        throw EqzException(what + ". It is not imported again (already imported).");
    if (!guard.Operator->Ask(TQuestionKind::YesNo, what + ". Import it again?"))
        throw EAbortSilent();
}

// After the call the outcome must not hide what happened to the import: a ledger that cannot
// be written is a warning here (its entry stays "sending", which counts as landed).
void RecordOutcome(TImportLedger& ledger, ICommonLogger& logger, int64_t id,
                   TImportOutcome outcome, int64_t accepted, int64_t rejected,
                   const std::string& answer) {
    // The ledger error is swallowed so that it cannot replace the result or the exception of the
    // import call itself.
    try {
        ledger.RecordOutcome(id, outcome, accepted, rejected, answer);
    } catch (const EqzException& e) {
        logger.LogWarning("The import ledger could not record what became of the import",
                          e.Message());
    }
}

}  // namespace

// Runs PR_BATCH.rwq for the client and takes the row whose batch number and payroll number both
// match. For example, batch 7 of payroll 3 needs PR_BATCH_NBR 7 and PR_NBR 3. Rows with a null key
// are skipped, and null counts read as 0. No matching row throws.
TBatchCounts ReadBatchCounts(IVelAPIConnection& connection, ICommonLogger& logger,
                             const TVelPayrollBatchDef& batch) {
    TDataSetPtr batches = ExecClQuery(connection, logger, NoWaitIndicator(), batch.Company.ClNbr,
                                      "Reading the payroll batch", "PR_BATCH.rwq");
    for (int row = 0; row < batches->RowCount(); ++row) {
        const TVariant& nbr = batches->Value(row, "PR_BATCH_NBR");
        const TVariant& pr = batches->Value(row, "PR_NBR");
        if (nbr.IsNull() || pr.IsNull() || nbr.AsInteger() != batch.PrBatchNbr ||
            pr.AsInteger() != batch.PrNbr)
            continue;
        const TVariant& checks = batches->Value(row, "ChecksCount");
        const TVariant& earnings = batches->Value(row, "EarningsCount");
        return {checks.IsNull() ? 0 : checks.AsInteger(),
                earnings.IsNull() ? 0 : earnings.AsInteger()};
    }
    throw EqzException(Format("Batch %d of payroll %d not found on %s", batch.PrBatchNbr,
                              batch.PrNbr, connection.ServerName()));
}

TSentImport SendTimeClockImport(IVelAPIConnection& connection, ICommonLogger& logger,
                                const TVelPayrollBatchDef& batch, const TTimeClockImportData& data,
                                const TImportGuard& guard) {
    TImportLedger ledger(guard.LedgerFile);
    // The server name is part of the key, so equal client, company, payroll and batch numbers on
    // another server do not match.
    const TImportLedgerBatch key{connection.ServerName(), batch.Company.ClNbr, batch.Company.CoNbr,
                                 batch.PrNbr, batch.PrBatchNbr};
    // These counts serve both the repeat check and the comparison made after a lost answer.
    const TBatchCounts before = ReadBatchCounts(connection, logger, batch);
    RefuseRepeatedImport(ledger, key, batch, before, data.Data, guard);

    const int64_t lines = static_cast<int64_t>(CountImportFileLines(data.Data));
    // The entry is written before the call, so a process that dies during the call leaves it as
    // Sending, which counts as possibly landed.
    const int64_t id = ledger.RecordSending(
        DateToText(Now()), guard.Origin, key,
        Trim(batch.Company.CustomCompanyNumber) + " " + batch.Company.Name, lines, data.Data);
    logger.LogDebug(Format("Import recorded in the import ledger as #%d", id), ledger.FileName());

    TSentImport sent;
    // An exception thrown from inside the first handler does not reach the EqzException handler
    // below it, so each path records a single outcome.
    try {
        sent.Result = connection.TCImport(batch, data);
    } catch (const EVelImportAnswerLost& lost) {
        // Find out from the batch whether the import landed; never send it again from here.
        TBatchCounts after;
        try {
            after = ReadBatchCounts(connection, logger, batch);
        } catch (const EqzException& e) {
            RecordOutcome(ledger, logger, id, TImportOutcome::Unknown, 0, 0, lost.Message());
            throw EqzException(
                Format("The import may have reached the payroll: batch %d could not be read "
                       "again (%s). Check the batch before importing again. %s",
                       batch.PrBatchNbr, e.Message(), lost.Message()));
        }
        // Only a rise proves the import landed. For example, 4 checks with earnings before and 9
        // after gives Reached, and this case is returned, not thrown.
        if (after.WithEarnings > before.WithEarnings) {
            sent.AnswerLost = true;
            sent.LostText =
                Format("The import reached the payroll: batch %d now has %d checks with earnings",
                       batch.PrBatchNbr, after.WithEarnings);
            sent.LostDetails = lost.Message();
            RecordOutcome(ledger, logger, id, TImportOutcome::Reached, 0, 0, lost.Message());
            return sent;
        }
        // A timed-out call with no rise yet is recorded as Unknown, since the server may still be
        // adding the earnings.
        if (lost.TimedOut()) {
            // The server may still be working on it: an unchanged batch proves nothing yet.
            RecordOutcome(ledger, logger, id, TImportOutcome::Unknown, 0, 0, lost.Message());
            throw EqzException(
                Format("The import may have reached the payroll: no answer came in time and the "
                       "server may still be working on it (batch %d has %d checks with earnings "
                       "so far). Check the batch before importing again. %s",
                       batch.PrBatchNbr, after.WithEarnings, lost.Message()));
        }
        // For example, 10 of 10 checks already with earnings: the count cannot rise, so an
        // unchanged count proves nothing.
        if (before.Checks > 0 && before.WithEarnings >= before.Checks) {
            // Every check had earnings already: the count cannot show a new import.
            RecordOutcome(ledger, logger, id, TImportOutcome::Unknown, 0, 0, lost.Message());
            throw EqzException(
                Format("The import may have reached the payroll: every check of batch %d had "
                       "earnings before. Check the batch before importing again. %s",
                       batch.PrBatchNbr, lost.Message()));
        }
        // Otherwise the unchanged count is taken as proof that nothing landed, and the call still
        // ends in an error.
        RecordOutcome(ledger, logger, id, TImportOutcome::NotReached, 0, 0, lost.Message());
        throw EqzException(
            Format("The import did not reach the payroll: batch %d still has %d checks with "
                   "earnings. %s",
                   batch.PrBatchNbr, after.WithEarnings, lost.Message()));
    } catch (const EqzException& e) {
        // A refusal or an error before the request left: nothing was imported.
        RecordOutcome(ledger, logger, id, TImportOutcome::Failed, 0, 0, e.Message());
        throw;
    }
    // Accepted is derived as the file's line count minus the rejected records. For example, 20
    // lines with 3 rejected records 17 accepted.
    const int64_t rejected = sent.Result.RejectedRecords;
    RecordOutcome(ledger, logger, id, TImportOutcome::Imported, lines - rejected, rejected,
                         sent.Result.LogFile);
    return sent;
}
