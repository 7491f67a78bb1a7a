/*
 * Runs and describes scheduled tasks by looking up an operation registered under the task's kind
 * name plus "_Execute" or "_Describe", after storing the call's logger and task for that operation
 * to read. The custom base registers the timeclock import and makes one payroll connection per run
 * on first use, dropping it when Execute ends whether it returns or throws. The import picks the
 * company's single waiting payroll and its single batch through query files, gets the import data
 * from the derived class and sends it with the task's identifier as origin. It logs the outcome as
 * an event or warning with counts of accepted and rejected check lines. Each operation runs inside
 * a log block whose catch hands any exception to the logger.
 */
#include "scheduler/TaskAdapter.h"

#include <filesystem>
#include <utility>

#include "common/AppConfig.h"
#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "payroll/tcimport/TimeClockImportCall.h"
#include "timeclock/import/TimeClockData.h"

namespace fs = std::filesystem;

// Registering a name again replaces the earlier operation, so a derived adapter can replace a base
// entry by registering it after the base constructor has run.
void TTaskAdapterBase::RegisterMethod(const std::string& name, TTaskMethod method) {
    methods_[name] = std::move(method);
}

// Returns an empty function instead of raising, so a caller can test whether a kind has an
// operation.
TTaskAdapterBase::TTaskMethod TTaskAdapterBase::GetMethod(const std::string& name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? TTaskMethod() : it->second;
}

TTaskAdapterBase::TTaskMethod TTaskAdapterBase::ResolveMethod(const std::string& name) const {
    TTaskMethod method = GetMethod(name);
    if (!method) throw EqzException(Format("Cannot find method <%s> in <%s>", name, ClassName()));
    return method;
}

// Logger, task and notes are reset first, so the operation and ReportNotes see only this run;
// notes from an earlier run are gone even when this one fails before its operation starts.
void TTaskAdapterBase::Execute(const ICommonLoggerPtr& logger, const IScheduledTaskPtr& task) {
    logger_ = logger;
    task_ = task;
    reportNotes_.clear();
    TLogBlockScope block(*logger, Format("Executing task \"%s\"", task->UserFriendlyName()));
    try {
        logger->LogDebug(Format("Task name: %s, guid: %s", task->Name(), task->GUID()));
        // Parameters are checked before the lookup, so a bad parameter is reported even for a kind
        // without an Execute operation; for a task named "TCImport" the name looked up is
        // "TCImport_Execute".
        CheckParameters();
        std::string unused;
        // Execute operations ignore their text, so a throwaway string is passed.
        ResolveMethod(task->Name() + "_Execute")(unused);
    } catch (...) {
        // Any exception, a failed lookup included, goes to the logger while the "Executing task"
        // block is still open.
        logger->PassthroughException();
    }
}

// Unlike Execute, this leaves reportNotes_ as it was, so the notes of the last Execute stay
// readable after a Describe.
void TTaskAdapterBase::Describe(const ICommonLoggerPtr& logger, const IScheduledTaskPtr& task,
                                std::string& text) {
    logger_ = logger;
    task_ = task;
    TLogBlockScope block(*logger, Format("Describing task \"%s\"", task->UserFriendlyName()));
    try {
        logger->LogDebug(Format("Task name: %s, guid: %s", task->Name(), task->GUID()));
        CheckParameters();
        ResolveMethod(task->Name() + "_Describe")(text);
    } catch (...) {
        logger->PassthroughException();
    }
}

TTaskAdapterContext DefaultTaskAdapterContext() {
    TTaskAdapterContext context;
    IRedirectionPtr redirection = Redirection();
    context.PayrollEnvironment.QueryDirectory = redirection->GetDirectory("Queries");
    context.PayrollEnvironment.ImportTimeoutSeconds = GetAppConfig().PayrollImportTimeoutSeconds;
    // The Certificate entry is used only when it names an existing regular file; a missing file or
    // a stat error reported through ec leaves CertificateFile unset without raising.
    try {
        std::string certificate = redirection->GetFilename("Certificate");
        std::error_code ec;
        if (fs::is_regular_file(certificate, ec))
            context.PayrollEnvironment.CertificateFile = certificate;
    } catch (const EqzException&) {
        // No Certificate entry: the system's CAs alone.
    }
    return context;
}

TTaskAdapterCustomBase::TTaskAdapterCustomBase(bool useAppSettings, IqzSettingsPtr appSettings,
                                               TTaskAdapterContext context)
    : useAppSettings_(useAppSettings),
      appSettings_(std::move(appSettings)),
      context_(std::move(context)) {
    // appSettings must be given only with useAppSettings; when settings come from the task's
    // parameters a null pointer is accepted.
    QZ_ASSERT("taskAdapter", !useAppSettings_ || appSettings_);
    // The timeclock import is found under the kind "TCImport"; derived adapters add their kinds to
    // the same table.
    RegisterMethod("TCImport_Execute", [this](std::string&) { TCImport_Execute(); });
}

void TTaskAdapterCustomBase::Execute(const ICommonLoggerPtr& logger,
                                     const IScheduledTaskPtr& task) {
    // One payroll session per run, logged out and closed on every way out of it: the run
    // gives its slot back right after, and the next run's session must not overlap it.
    struct TEndSession {
        IVelAPIConnectionPtr& Connection;
        ~TEndSession() { Connection.reset(); }
    } endSession{connection_};
    // Clearing first also drops a connection left by a call made outside Execute, such as
    // AutoSelectPrBatch called directly.
    connection_.reset();
    TTaskAdapterBase::Execute(logger, task);
}

IqzSettings& TTaskAdapterCustomBase::GetSettings() {
    // With task parameters this needs task_, which Execute and Describe set.
    return useAppSettings_ ? *appSettings_ : *task_->ParamSettings();
}

IVelAPIConnection& TTaskAdapterCustomBase::GetVelAPIConnection() {
    return *GetVelAPIConnectionPtr();
}

const IVelAPIConnectionPtr& TTaskAdapterCustomBase::GetVelAPIConnectionPtr() {
    // Made from the settings' connection parameters and the context's payroll environment, then
    // reused for the rest of the run.
    if (!connection_) {
        TVelAPIConnectionParam param = LoadVelAPIConnectionParam(*logger_, GetSettings(), "");
        connection_ = CreateVelAPIConnection(param, logger_, context_.PayrollEnvironment);
    }
    return connection_;
}

namespace {

std::string QueryFile(const TVelServerEnvironment& environment, const std::string& table) {
    // For QueryDirectory "/q" and table "TMP_CL" this gives "/q/TMP_CL.rwq".
    return (fs::path(environment.QueryDirectory) / (table + ".rwq")).string();
}

// A row matches only when every key field is non-null and equals its integer; an empty key list
// matches every row.
bool RowMatches(const TMemTable& table, int row,
                const std::vector<std::pair<std::string, int64_t>>& keys) {
    for (const auto& [field, value] : keys) {
        const TVariant& cell = table.Value(row, field);
        if (cell.IsNull() || cell.AsInteger() != value) return false;
    }
    return true;
}

std::vector<int> MatchingRows(const TMemTable& table,
                              const std::vector<std::pair<std::string, int64_t>>& keys) {
    std::vector<int> rows;
    for (int row = 0; row < table.RowCount(); ++row)
        if (RowMatches(table, row, keys)) rows.push_back(row);
    return rows;
}

// Turns a null query result into an error naming the dataset.
TDataSetPtr Required(TDataSetPtr table, const std::string& name) {
    if (!table) throw EqzException(Format("Dataset \"%s\" is not found", name));
    return table;
}

}  // namespace

// Each step raises when it finds no row, and the payroll and batch steps also raise on more than
// one, so a batch is chosen only when it is unambiguous.
TVelPayrollBatchDef TTaskAdapterCustomBase::AutoSelectPrBatch() {
    IVelAPIConnection& connection = GetVelAPIConnection();
    const TVelServerEnvironment& environment = connection.Environment();
    TVelCompanyDef wanted = task_->Company();

    // The company, as the payroll data selects it.
    TDataSetPtr clients = Required(connection.RunQuery(QueryFile(environment, "TMP_CL")), "TMP_CL");
    // The client must exist even though only its number and name are kept from it.
    std::vector<int> clientRows = MatchingRows(*clients, {{"CL_NBR", wanted.ClNbr}});
    if (clientRows.empty())
        throw EqzException(Format("Client with internal number %d not found", wanted.ClNbr));
    TDataSetPtr companies =
        Required(connection.RunQuery(QueryFile(environment, "TMP_CO")), "TMP_CO");
    std::vector<int> companyRows =
        MatchingRows(*companies, {{"CL_NBR", wanted.ClNbr}, {"CO_NBR", wanted.CoNbr}});
    if (companyRows.empty())
        throw EqzException(Format("Company with internal number %d not found", wanted.CoNbr));
    TVelPayrollBatchDef batch;
    batch.Company.ClNbr = wanted.ClNbr;
    batch.Company.CoNbr = wanted.CoNbr;
    // Text fields come from the first matching row; further matches are ignored.
    batch.Company.CustomCompanyNumber =
        companies->Value(companyRows[0], "CUSTOM_COMPANY_NUMBER").AsText();
    batch.Company.Name = companies->Value(companyRows[0], "NAME").AsText();
    batch.Company.CustomClientNumber =
        clients->Value(clientRows[0], "CUSTOM_CLIENT_NUMBER").AsText();
    batch.Company.ClientName = clients->Value(clientRows[0], "NAME").AsText();

    // Its payrolls in status "W".
    TDataSetPtr payrolls =
        Required(connection.RunQuery(QueryFile(environment, "TMP_PR")), "TMP_PR");
    std::vector<int> waiting;
    // Status is filtered after the key match: two payrolls of the company, one in "W" and one in
    // another status, leave exactly one.
    for (int row : MatchingRows(*payrolls, {{"CL_NBR", wanted.ClNbr}, {"CO_NBR", wanted.CoNbr}}))
        if (payrolls->Value(row, "STATUS").AsText() == "W") waiting.push_back(row);
    if (waiting.empty()) throw EqzException("No payrolls with status \"W\"");
    if (waiting.size() > 1)
        throw EqzException("More than one payroll with status \"W\". Cannot select automatically.");
    int pr = waiting[0];
    batch.PrNbr = static_cast<int32_t>(payrolls->Value(pr, "PR_NBR").AsInteger());
    batch.RunNumber = static_cast<int32_t>(payrolls->Value(pr, "RUN_NUMBER").AsInteger());
    batch.CheckDate = payrolls->Value(pr, "CHECK_DATE").AsDateTime();

    // The batches of that payroll, from the client's own database.
    TDataSetPtr batches;
    {
        TLogBlockScope block(*logger_, "Fetching PR_BATCH");
        try {
            logger_->LogContextItem("Internal Cl#", std::to_string(wanted.ClNbr));
            // The client's database must be opened before PR_BATCH is queried, and the query gets
            // the client number as its CL_NBR parameter.
            connection.OpenClient(wanted.ClNbr);
            TXmlRpcValue params = TXmlRpcValue::Struct();
            params.Add("CL_NBR", TXmlRpcValue::Int(wanted.ClNbr));
            batches = Required(connection.RunQuery(QueryFile(environment, "PR_BATCH"), params),
                               "PR_BATCH");
        } catch (...) {
            logger_->PassthroughException();
        }
    }
    std::vector<int> batchRows =
        MatchingRows(*batches, {{"CL_NBR", wanted.ClNbr}, {"PR_NBR", batch.PrNbr}});
    if (batchRows.empty()) throw EqzException("No batches in payroll");
    if (batchRows.size() > 1)
        throw EqzException("More than one batch in payroll. Cannot select automatically.");
    int b = batchRows[0];
    batch.PrBatchNbr = static_cast<int32_t>(batches->Value(b, "PR_BATCH_NBR").AsInteger());
    batch.PeriodBeginDate = batches->Value(b, "PERIOD_BEGIN_DATE").AsDateTime();
    batch.PeriodEndDate = batches->Value(b, "PERIOD_END_DATE").AsDateTime();
    // Both flags come from count columns; a count of 0 or less gives false.
    batch.HasChecks = batches->Value(b, "ChecksCount").AsInteger() > 0;
    batch.HasEarnings = batches->Value(b, "EarningsCount").AsInteger() > 0;
    return batch;
}

namespace {

// Counts non-empty lines after dropping carriage returns: "a\r\n\r\nb\n" gives 2.
size_t CountLines(const std::string& text) {
    size_t lines = 0;
    for (const auto& line : SplitString(ReplaceAll(text, "\r", ""), '\n'))
        if (!line.empty()) ++lines;
    return lines;
}

}  // namespace

void TTaskAdapterCustomBase::TCImport_Execute() {
    const std::string title = "Timeclock data import";
    ICommonLogger& logger = *logger_;
    TLogBlockScope block(logger, title);
    try {
        LogVelCompanyDef(logger, task_->Company());
        logger.LogEvent(Format("%s started", title));
        TVelPayrollBatchDef batch = AutoSelectPrBatch();
        logger.LogContextItem("Pr", PayrollCaption(batch.CheckDate, batch.RunNumber));
        logger.LogContextItem("Internal Pr#", std::to_string(batch.PrNbr));
        logger.LogContextItem("Internal Batch#", std::to_string(batch.PrBatchNbr));
        // Refused before any import data is fetched, as the import needs the batch's auto-created
        // checks.
        if (!batch.HasChecks)
            throw EqzException("This payroll batch doesn't have auto-created checks");
        // The batch's company numbers were copied from the task's company, so the two are expected
        // to compare equal.
        QZ_ASSERT("taskAdapter", VelCompanyDefsAreEqual(batch.Company, task_->Company()));

        TTimeClockImportData data;
        try {
            data = GetTimeClockData(batch);
        } catch (const EImportRefused& refused) {
            reportNotes_.push_back("The check before sending found " + refused.Summary() +
                                   ": nothing was sent.");
            throw;
        }
        // Problems that do not stop sending are noted here and also added to the final message.
        if (!data.ProblemSummary.empty())
            reportNotes_.push_back("The check before sending found " + data.ProblemSummary + ".");
        // This count is the total from which accepted lines are derived: 10 lines with 3 rejected
        // gives 7 accepted.
        size_t total = CountLines(data.Data);
        if (total == 0) throw EqzException("There is no timeclock data for the chosen period");

        // Recorded in the import ledger; the same data is refused for a batch that still has it.
        TImportGuard guard;
        // The ledger records the data against this task's identifier.
        guard.Origin = task_->GUID();
        TSentImport sent = SendTimeClockImport(GetVelAPIConnection(), logger, batch, data, guard);
        // With the answer lost the outcome is unknown, so no counts are logged, only a warning to
        // check the batch.
        if (sent.AnswerLost) {
            logger.LogWarning(
                sent.LostText + ". Its answer was lost: check the batch for rejected lines.",
                sent.LostDetails);
            return;
        }
        const TTCImportResult& result = sent.Result;
        int64_t rejected = result.RejectedRecords;
        int64_t accepted = static_cast<int64_t>(total) - rejected;
        const std::string checked = data.ProblemSummary.empty()
                                        ? ""
                                        : " (checked before sending: " + data.ProblemSummary + ")";
        if (rejected == 0) {
            logger.LogEvent(
                Format("%s completed", title) + checked,
                Format("%d check line%s accepted.", accepted, accepted > 1 ? "s were" : " was") +
                    "\r\n\r\n" + result.LogFile);
        } else if (accepted <= 0) {
            logger.LogWarning(Format("%s failed: all check lines were rejected.", title) + checked +
                                  " See details.",
                              result.LogFile);
        } else {
            // With 2 rejected and 5 accepted this reads "2 check lines were rejected, 5 were
            // accepted".
            logger.LogWarning(
                Format("%s partially completed: %d check line%s rejected, %d %s accepted.", title,
                       rejected, rejected > 1 ? "s were" : " was", accepted,
                       accepted > 1 ? "were" : "was") +
                    checked + " See details.",
                result.LogFile);
        }
    } catch (...) {
        // Every failure, refusals and missing payrolls included, is logged as "Timeclock data
        // import failed" and handed on.
        logger.PassthroughExceptionAndWarn(title + " failed");
    }
}
