/*
 * Plans and then carries out the sync of payroll employees into TimeWorks employee records.
 * Analyze reads the site records and drops those that cannot be matched. It maps each trimmed
 * payroll employee code to the one row that stands for it in payrollRows_. It then compares active
 * records, inactive records and unmatched payroll rows, adding Create, Update and Delete actions
 * and warnings; in consolidated databases it also stores the exact parameters to send in
 * plannedParams_. Apply walks an action list in order and sends one request per action, either
 * whole parameter sets (consolidated) or field lists built by the site field rules. payroll_ is a
 * shared cursor that many steps move, so each step locates its employee before reading it.
 */
#include "timeclock/export/SwipeClockEmployeeUpdater.h"

#include <algorithm>
#include <unordered_map>

#include "common/Cancellation.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "payroll/VelAPIConnection.h"
#include "timeclock/TCConnectionBase.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/export/EmployeeComparison.h"
#include "timeclock/export/SiteFieldRules.h"

namespace {

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

// The codes of a code table ("name\tcode" lines separated by carriage returns).
std::unordered_set<std::string> CodesOfTable(const std::string& table) {
    std::unordered_set<std::string> codes;
    for (const std::string& line : SplitString(table, '\r')) {
        const size_t tab = line.find('\t');
        // Only the text after the first tab counts, kept untrimmed so IsKnownStatus compares
        // exactly; a line without a tab adds nothing. Example: "Active\tA" adds "A".
        if (tab != std::string::npos) codes.insert(line.substr(tab + 1));
    }
    return codes;
}

// "1 action", "2 actions".
std::string CountOf(int count, const std::string& word) {
    // Zero takes the plural: CountOf(0, "action") gives "0 actions".
    return Format("%d %s", count, count == 1 ? word : word + "s");
}

std::string StatusText(const std::string& status) {
    // Only the blank test trims: " A" is shown as ' A' with its spaces, exactly the text that
    // failed the status lookup.
    return Trim(status).empty() ? std::string("(blank)") : "'" + status + "'";
}

}  // namespace

// Builds the service from the connection parameters and hands it to the other constructor, which
// does all member setup.
TSwipeClockEmployeeUpdater::TSwipeClockEmployeeUpdater(const TSwipeClockConnectionParam& param,
                                                       bool consolidated, IExportPayroll& payroll,
                                                       ICommonLoggerPtr logger,
                                                       const TEEExportOptions& options,
                                                       const TSwipeClockEndpoints& endpoints,
                                                       IClockPtr clock)
    : TSwipeClockEmployeeUpdater(CreateTimeClockEmployeeService(param, logger, endpoints),
                                 consolidated, payroll, logger, options, std::move(clock)) {}

// Takes an already made service, so one can be supplied from outside; clock_ gives the "now" used
// for dates and for the time card report range.
TSwipeClockEmployeeUpdater::TSwipeClockEmployeeUpdater(
    std::unique_ptr<ITimeClockEmployeeService> service, bool consolidated, IExportPayroll& payroll,
    ICommonLoggerPtr logger, const TEEExportOptions& options, IClockPtr clock)
    : connection_(std::move(service)),
      logger_(std::move(logger)),
      options_(options),
      payroll_(payroll),
      consolidated_(consolidated),
      clock_(std::move(clock)) {}

TSwipeClockEmployeeUpdater::~TSwipeClockEmployeeUpdater() = default;

// Called at the start of both Analyze and Apply, so each log names the mode, export options and
// payroll filter it ran with.
void TSwipeClockEmployeeUpdater::LogSettings() {
    logger_->LogContextItem("Consolidated database", BoolText(consolidated_));
    LogEEExportOptions(*logger_, options_);
    payroll_.LogFilter(*logger_);
}

// True only the first time this updater sees a code: the set keeps upper-cased codes, so "ab1"
// after "AB1" returns false and the password goes out once per code in the updater's life.
bool TSwipeClockEmployeeUpdater::ShouldSendPassword(const std::string& code) {
    return passwordCodes_.insert(UpperCase(code)).second;
}

// The step order matters: records must be trimmed and filtered before IndexPayroll, and
// payrollRows_ must exist before the three comparison passes, which find payroll rows through
// LocatePayroll.
void TSwipeClockEmployeeUpdater::Analyze(TAnalyzeResult& result, IProgressIndicator* progress) {
    result.Errors = 0;
    ISyncActionsPtr actions = CreateSyncActions("TimeWorks", "Employee", "marked as terminated");
    result.Actions = actions;

    TLogBlockScope block(*logger_, "Analyzing employee records");
    try {
        LogSettings();
        // Read again on each analysis; IndexPayroll checks every payroll status against it.
        knownStatuses_ = CodesOfTable(TerminationCodeChoices());
        // Parameters planned by an earlier analysis are dropped so that Apply cannot find them for
        // this plan.
        plannedParams_.clear();
        employees_.emplace(connection_->GetEmployees());
        records_.clear();
        records_.reserve(static_cast<size_t>(employees_->Count()));
        for (int i = 0; i < employees_->Count(); ++i) {
            TXMLEmployees employee = employees_->Employees(i);
            const bool hasCode = employee.Has("EmployeeCode");
            // Code and EndDate are stored trimmed; a record without an EmployeeCode element gets
            // HasCode false and an empty code, and ValidateSwipeClockEECodes removes it.
            records_.push_back({employee, hasCode, hasCode ? Trim(employee.EmployeeCode()) : "",
                                Trim(employee.EndDate())});
        }
        RemoveSwipeclockEEsFromOtherCompanies();
        ValidateSwipeClockEECodes();
        IndexPayroll(*actions, result.Errors);
        // The time card report is read only for non-consolidated runs; in consolidated runs every
        // comparison gets a null custom row.
        if (!consolidated_) LoadSwipeCustomFields();

        notFullyCompared_.clear();
        // Every record is either active or inactive: one step each, then one per payroll row.
        TProgressScope compared(progress, "Comparing employees",
                                static_cast<int>(records_.size()) + payroll_.EmployeeCount());
        // The record steps are shared: each pass skips the other's records without stepping, so
        // every remaining record is stepped exactly once.
        AnalyzeActive(*actions, result.Errors, compared);
        AnalyzeInactive(*actions, result.Errors, compared);
        AnalyzePayroll(*actions, result.Errors, compared);
        LogNotFullyCompared();
    } catch (...) {
        // Unlike the per-record catches, which count an error and go on, a failure here ends the
        // analysis and goes to PassthroughException.
        logger_->PassthroughException();
    }
}

// Other companies are removed only in consolidated databases; the remembered codes are cleared
// first so a non-consolidated run never warns about them.
void TSwipeClockEmployeeUpdater::RemoveSwipeclockEEsFromOtherCompanies() {
    TLogBlockScope block(*logger_,
                         "Removing Swipeclock employees from other companies from the list");
    try {
        otherCompanies_.clear();
        if (!consolidated_) return;
        const std::string company = Trim(payroll_.CustomCompanyNumber());
        std::erase_if(records_, [&](const TRecord& record) {
            const std::string location = Trim(record.Employee.Location());
            // Trimmed values are compared with SameText; an empty Location matches only an empty
            // company number.
            if (SameText(location, company)) return false;
            // A removed record's code is remembered with its location so AnalyzePayroll can say
            // why it does not create that code; removed records without a code are not remembered.
            if (record.HasCode) otherCompanies_.emplace(record.Code, location);
            return true;
        });
    } catch (...) {
        logger_->StopException();
    }
}

void TSwipeClockEmployeeUpdater::ValidateSwipeClockEECodes() {
    TLogBlockScope block(*logger_, "Validating TimeWorks employee codes");
    try {
        // Warnings are written walking the list from its end.
        for (auto it = records_.rbegin(); it != records_.rend(); ++it)
            if (!it->HasCode)
                logger_->LogWarningFmt("TimeWorks employee %s %s doesn't have Employee Code.",
                                       it->Employee.FirstName(), it->Employee.LastName());
        // Records without a code can match no payroll row; removing them lets every later pass use
        // Code as a key.
        std::erase_if(records_, [](const TRecord& record) { return !record.HasCode; });

        // Active records grouped by code. An update by code reaches only one of several
        // records, so such a code gets no action and one warning naming every record.
        sharedCodes_.clear();
        std::unordered_map<std::string, std::vector<size_t>> groups;
        std::vector<std::string> order;
        for (size_t i = 0; i < records_.size(); ++i) {
            // Inactive records are left out; AnalyzeInactive handles several ended records of one
            // code by analysing only the first.
            if (!records_[i].EndDate.empty()) continue;
            std::vector<size_t>& group = groups[records_[i].Code];
            // order keeps first appearance so warnings follow record order. Example: active codes
            // A, B, A give order A, B and group A = {0, 2}; only A is warned about and marked
            // shared.
            if (group.empty()) order.push_back(records_[i].Code);
            group.push_back(i);
        }
        for (const std::string& code : order) {
            const std::vector<size_t>& group = groups[code];
            if (group.size() < 2) continue;
            std::vector<std::string> names;
            for (size_t i : group) {
                const TXMLEmployees& e = records_[i].Employee;
                // The record number is read from the raw Employee node and shown only when
                // present.
                const std::string number = Trim(e.Node().child_value("Employee"));
                names.push_back(Format("%s %s", e.FirstName(), e.LastName()) +
                                (number.empty() ? "" : " (record " + number + ")"));
            }
            logger_->LogWarningFmt(
                "TimeWorks employees %s have the same Employee Code (%s); nothing is sent to "
                "TimeWorks for this code",
                JoinStrings(names, " and "), code);
            sharedCodes_.insert(code);
        }
    } catch (...) {
        logger_->StopException();
    }
}

// Reads the time card report from yesterday through today by the clock's date; employees with no
// row there are compared without their current custom values.
void TSwipeClockEmployeeUpdater::LoadSwipeCustomFields() {
    customFields_.Clear();
    const TDateTime today = DateOf(clock_->Now());
    const TDateTime yesterday = IncDay(today, -1);
    TXMLDocPtr document = connection_->GetUnfinalizedPayroll(yesterday, today);
    PutGlueCustomFieldToDS(*logger_, *document, yesterday, today, customFields_);
}

// Opens a log entry that the analysis loops close with LogExit after each record, whether its
// analysis succeeded or not.
void TSwipeClockEmployeeUpdater::OpenRecordBlock(const char* blockName, const TRecord& record) {
    logger_->LogEntry(blockName);
    logger_->LogContextItem("First Name", record.Employee.FirstName());
    logger_->LogContextItem("Last Name", record.Employee.LastName());
    logger_->LogContextItem("Employee Code", record.Employee.EmployeeCode());
}

// LocatePayroll must come before AcceptedByFilter and IsActiveEmployee, since both read the row
// the payroll cursor is on.
void TSwipeClockEmployeeUpdater::AnalyzeActive(ISyncActions& actions, int32_t& errors,
                                               TProgressScope& compared) {
    std::unordered_set<std::string> warnedShared;
    for (size_t i = 0; i < records_.size(); ++i) {
        const TRecord& record = records_[i];
        if (!record.EndDate.empty()) continue;
        try {
            OpenRecordBlock("Analyzing TimeWorks employee record (active)", record);
        } catch (...) {
            logger_->PassthroughException();
        }
        try {
            // A shared code skips comparison, filter and termination entirely; warnedShared keeps
            // its plan warning to one per code.
            if (sharedCodes_.count(record.Code)) {
                // Shown in the plan only where the export would have done something.
                if (LocatePayroll(record.Code) && warnedShared.insert(record.Code).second)
                    actions.AddWarning(record.Code,
                                       "several active TimeWorks records have this Employee "
                                       "Code; an update could not tell them apart");
            } else if (LocatePayroll(record.Code) && payroll_.AcceptedByFilter(*logger_)) {
                // An active payroll row is compared field by field; a terminated one adds a Delete
                // action, which ApplyAction carries out by RemoveEmployee, and consolidated runs
                // add nothing.
                if (IsActiveEmployee(payroll_)) {
                    const TSwipeCustomFieldsRow* custom =
                        consolidated_ ? nullptr : customFields_.Find(record.Code);
                    // Records with no time card row are still compared, but they are listed for
                    // LogNotFullyCompared.
                    if (!consolidated_ && !custom) notFullyCompared_.push_back(record.Code);
                    TChangedFieldRecs changes = CompareFields(record.Employee, payroll_, options_,
                                                              consolidated_, custom, clock_->Now());
                    if (!changes.empty()) {
                        // Planned before the action is added, so if PlanRequest throws, the catch
                        // counts an error and no action is added; the record index lets Apply find
                        // this record again.
                        PlanRequest(TSyncActionKind::Update, record.Code, &record, changes);
                        actions.Add(record.Code, TSyncActionKind::Update, changes,
                                    static_cast<int32_t>(i));
                    }
                } else if (!consolidated_) {
                    // No record index: the termination is sent by code and date only.
                    actions.Add(record.Code, TSyncActionKind::Delete, {}, -1);
                }
            }
        } catch (...) {
            // One bad record counts an error and the loop goes on; LogExit and the step still run.
            ++errors;
            logger_->StopException();
        }
        logger_->LogExit();
        compared.Step();
    }
}

void TSwipeClockEmployeeUpdater::AnalyzeInactive(ISyncActions& actions, int32_t& errors,
                                                 TProgressScope& compared) {
    // Codes with an active record, then each inactive code once: only the first inactive
    // record of a code is analysed, and none when the code has an active record.
    std::unordered_set<std::string> seen;
    // Active codes are seeded first, so an inactive record is never analysed when an active record
    // has its code.
    for (const TRecord& record : records_)
        if (record.EndDate.empty()) seen.insert(record.Code);

    for (size_t i = 0; i < records_.size(); ++i) {
        const TRecord& record = records_[i];
        if (record.EndDate.empty()) continue;
        if (seen.count(record.Code)) {
            // Skipped copies still take their progress step, so the total set in Analyze is
            // reached.
            compared.Step();
            continue;
        }
        try {
            OpenRecordBlock("Analyzing TimeWorks employee record (inactive)", record);
        } catch (...) {
            logger_->PassthroughException();
        }
        try {
            // Marked seen before the payroll lookup, so later copies of the code are skipped even
            // when this one fails.
            seen.insert(record.Code);
            if (LocatePayroll(record.Code)) {
                if (IsActiveEmployee(payroll_)) {
                    // The filter is applied only on this branch; the end-date branch below runs
                    // without it.
                    if (payroll_.AcceptedByFilter(*logger_)) {
                        const TSwipeCustomFieldsRow* custom =
                            consolidated_ ? nullptr : customFields_.Find(record.Code);
                        if (!consolidated_ && !custom) notFullyCompared_.push_back(record.Code);
                        TChangedFieldRecs changes =
                            CompareFields(record.Employee, payroll_, options_, consolidated_,
                                          custom, clock_->Now());
                        if (!changes.empty()) {
                            PlanRequest(TSyncActionKind::Update, record.Code, &record, changes);
                            actions.Add(record.Code, TSyncActionKind::Update, changes,
                                        static_cast<int32_t>(i));
                        }
                    }
                } else {
                    // A termination without a date gives nothing to compare: the record is
                    // inactive already, and an update would clear its end date.
                    const std::string payrollDate = ExpectedEndDate(payroll_);
                    // Compares normalized dates as text: a payroll end date that normalizes to the
                    // record's text gives no action, any other non-empty one is planned as a
                    // single End date change effective now. Consolidated runs plan nothing here.
                    if (!payrollDate.empty() &&
                        NormalizeSwipeClockDate(record.EndDate) != payrollDate && !consolidated_) {
                        TChangedFieldRec change{"End date", payrollDate,
                                                NormalizeSwipeClockDate(record.EndDate)};
                        change.Target = "EndDate";
                        change.TargetValue = payrollDate;
                        change.EffectiveDate = DateToSwipeClockDate(clock_->Now());
                        PlanRequest(TSyncActionKind::Update, record.Code, &record, {change});
                        // Record index -1: the non-consolidated update sends only the planned
                        // fields, so no record is needed.
                        actions.Add(record.Code, TSyncActionKind::Update, {change}, -1);
                    }
                }
            }
        } catch (...) {
            ++errors;
            logger_->StopException();
        }
        logger_->LogExit();
        compared.Step();
    }
}

// Plans creations for payroll rows whose code no remaining site record has; codes of other
// companies' records get a warning instead.
void TSwipeClockEmployeeUpdater::AnalyzePayroll(ISyncActions& actions, int32_t& errors,
                                                TProgressScope& compared) {
    std::unordered_set<std::string> codes;
    codes.reserve(records_.size());
    // Inactive codes count too, so a code with only a terminated site record is never created
    // again.
    for (const TRecord& record : records_) codes.insert(record.Code);

    const int count = payroll_.EmployeeCount();
    for (int row = 0; row < count; ++row) {
        logger_->LogEntry("Analyzing Velmora employee record");
        try {
            payroll_.MoveToEmployee(row);
            const std::string code = payroll_.FieldText("CUSTOM_EMPLOYEE_NUMBER");
            logger_->LogContextItem("Employee Code", code);
            const auto stands = payrollRows_.find(Trim(code));
            // Of several rows with one code only the one that stands for it is exported.
            const bool standsForCode =
                Trim(code).empty() || (stands != payrollRows_.end() && stands->second == row);
            if (standsForCode && IsActiveEmployee(payroll_) &&
                payroll_.AcceptedByFilter(*logger_) && !codes.count(Trim(code))) {
                const auto other = otherCompanies_.find(Trim(code));
                // A blank code can be neither matched nor created; it goes to the log only, not to
                // the plan.
                if (Trim(code).empty()) {
                    logger_->LogWarningFmt("Velmora employee %s %s doesn't have Employee Code.",
                                           payroll_.FieldText("FIRST_NAME"),
                                           payroll_.FieldText("LAST_NAME"));
                } else if (other != otherCompanies_.end()) {
                    // Creating it would fail on every run: the code is taken on the site.
                    const std::string reason = Format(
                        "the Employee Code is used in TimeWorks at location %s (another "
                        "company); move or rename that record in TimeWorks",
                        other->second);
                    logger_->LogWarningFmt("Employee %s is not created: %s", Trim(code), reason);
                    actions.AddWarning(code, reason);
                } else {
                    // PlanRequest gets the trimmed code while the action keeps the code as read;
                    // the plan is built from this row, where the cursor stands.
                    PlanRequest(TSyncActionKind::Create, Trim(code), nullptr, {});
                    actions.Add(code, TSyncActionKind::Create, {}, -1);
                }
            }
        } catch (...) {
            ++errors;
            logger_->StopException();
        }
        logger_->LogExit();
        compared.Step();
    }
}

// Positions the payroll cursor for ApplyAction; codes excluded by IndexPayroll fail here too.
void TSwipeClockEmployeeUpdater::LocateOrFail(const std::string& code) {
    if (!LocatePayroll(code)) throw EqzException(Format("Velmora employee %s not found", code));
}

// Moves the payroll cursor as a side effect, and callers read the row right after. An entry of -1
// means the code was seen but excluded, and counts as not found.
bool TSwipeClockEmployeeUpdater::LocatePayroll(const std::string& code) {
    const auto found = payrollRows_.find(Trim(code));
    if (found == payrollRows_.end() || found->second < 0) return false;
    payroll_.MoveToEmployee(found->second);
    return true;
}

// Chooses the row for each trimmed code in this order: an unknown status or an unreadable value on
// any row excludes the code; a single row stands whatever its status; several active rows exclude
// it; else the first active row, or the first row when none is active.
void TSwipeClockEmployeeUpdater::IndexPayroll(ISyncActions& actions, int32_t& errors) {
    struct TRows {
        std::vector<int> All;
        std::vector<int> Active;
        std::vector<std::pair<int, std::string>> Unknown;  // rows whose status is no code
        bool Unreadable = false;                           // a row with a value unread
    };
    std::unordered_map<std::string, TRows> byCode;
    std::vector<std::string> order;
    const int count = payroll_.EmployeeCount();
    for (int row = 0; row < count; ++row) {
        payroll_.MoveToEmployee(row);
        const std::string code = Trim(payroll_.FieldText("CUSTOM_EMPLOYEE_NUMBER"));
        // Counted and logged for every such row, even one with a blank code, which is skipped just
        // below.
        const auto unreadable = payroll_.UnreadableFields();
        if (!unreadable.empty()) {
            // Whatever it would send could be wrong: the employee is skipped, the rest goes on.
            ++errors;
            for (const auto& [column, text] : unreadable)
                logger_->LogErrorFmt(
                    "Velmora employee %s: the value \"%s\" of %s cannot be read; nothing is "
                    "sent to TimeWorks for this employee",
                    code, text, column);
        }
        if (code.empty()) continue;
        TRows& rows = byCode[code];
        rows.Unreadable = rows.Unreadable || !unreadable.empty();
        if (rows.All.empty()) order.push_back(code);
        rows.All.push_back(row);
        const std::string status = payroll_.FieldText("CURRENT_TERMINATION_CODE");
        // A row with an unknown status is counted neither as active nor as terminated.
        if (!IsKnownStatus(status))
            rows.Unknown.emplace_back(row, status);
        else if (IsActiveEmployee(payroll_))
            rows.Active.push_back(row);
    }
    // Moves the payroll cursor, so after indexing it is on no particular row and later steps must
    // locate theirs.
    auto name = [this](int row) {
        payroll_.MoveToEmployee(row);
        return Trim(payroll_.FieldText("FIRST_NAME") + " " + payroll_.FieldText("LAST_NAME"));
    };
    // Only codes that some row has get an entry; any other code is not found by LocatePayroll.
    payrollRows_.clear();
    for (const std::string& code : order) {
        const TRows& rows = byCode[code];
        if (!rows.Unknown.empty()) {
            // A status that cannot be read says nothing about whether the employee still
            // works: neither an update nor a termination can be right.
            for (const auto& [row, status] : rows.Unknown) {
                logger_->LogWarningFmt(
                    "Velmora employee %s (%s) has the status %s, which is not one of the "
                    "payroll's status codes; nothing is sent to TimeWorks for this employee",
                    code, name(row), StatusText(status));
                actions.AddWarning(code, Format("the payroll status %s is not one of the "
                                                "payroll's status codes",
                                                StatusText(status)));
            }
            // Every unknown-status row of the code gets its own log and plan warning.
            payrollRows_[code] = -1;
        } else if (rows.Unreadable) {
            payrollRows_[code] = -1;
        } else if (rows.All.size() == 1) {
            // A single row stands even when terminated, so it can still mark a site record as
            // terminated.
            payrollRows_[code] = rows.All[0];
        } else if (rows.Active.size() > 1) {
            // Which one is meant cannot be told: changing either could be wrong.
            std::vector<std::string> names;
            for (int row : rows.Active) names.push_back(name(row));
            logger_->LogWarningFmt(
                "Velmora employees %s are all active with the same Employee Code (%s); nothing "
                "is sent to TimeWorks for this code",
                JoinStrings(names, " and "), code);
            payrollRows_[code] = -1;
        } else {
            // An active row stands for the code over terminated copies; else the first row.
            const int row = rows.Active.empty() ? rows.All[0] : rows.Active[0];
            // Example: code 7 on rows 3 (terminated) and 9 (active) picks row 9; on two terminated
            // rows 3 and 9 it picks row 3.
            logger_->LogWarningFmt(
                "%d Velmora employees have the same Employee Code (%s); %s (%s) is exported",
                static_cast<int>(rows.All.size()), code, name(row),
                rows.Active.empty() ? "terminated" : "active");
            payrollRows_[code] = row;
        }
    }
}

// Summarizes one Apply run: nothing is written for zero planned actions, an empty list is left out
// of the text, and the summary is an event only when everything was sent.
void TSwipeClockEmployeeUpdater::LogApplyOutcome(int planned, const std::vector<std::string>& sent,
                                                 const std::vector<std::string>& failed,
                                                 const std::vector<std::string>& uncertain,
                                                 const std::vector<std::string>& notSent) {
    if (planned == 0) return;
    auto list = [](const char* title, const std::vector<std::string>& names) {
        return names.empty() ? std::string()
                             : Format("\r\n%s (%d): %s", title, static_cast<int>(names.size()),
                                      JoinStrings(names, ", "));
    };
    // Example: 3 planned, 2 sent, 1 failed gives "3 actions planned: 2 sent, 1 failed, 0
    // uncertain, 0 not sent", then a Sent (2) and a Failed (1) line, logged as a warning.
    const std::string details =
        Format("%s planned: %d sent, %d failed, %d uncertain, %d not sent",
               CountOf(planned, "action"), static_cast<int>(sent.size()),
               static_cast<int>(failed.size()), static_cast<int>(uncertain.size()),
               static_cast<int>(notSent.size())) +
        list("Sent", sent) + list("Failed", failed) +
        list(
            "Uncertain (sent, but no answer came: TimeWorks may have carried them out; check "
            "these records before the next run)",
            uncertain) +
        list("Not sent", notSent);
    if (failed.empty() && uncertain.empty() && notSent.empty())
        logger_->LogEvent(details);
    else
        logger_->LogWarning(details);
}

// Exact, case-sensitive match against the codes read from TerminationCodeChoices; a blank status
// is known only if the table has an empty code.
bool TSwipeClockEmployeeUpdater::IsKnownStatus(const std::string& status) const {
    return knownStatuses_.count(status) > 0;
}

// Non-consolidated runs store nothing: the fields Apply will build are only checked, and Apply
// builds them again. Consolidated runs store the full parameter set Apply sends, keyed by action
// kind and code.
void TSwipeClockEmployeeUpdater::PlanRequest(TSyncActionKind kind, const std::string& code,
                                             const TRecord* record,
                                             const TChangedFieldRecs& changes) {
    if (!consolidated_) {
        // A create is checked with its full field list, password included.
        CheckSiteFieldsSendable(code,
                                kind == TSyncActionKind::Create
                                    ? BuildUpdateEmployeeFields(payroll_, options_, true, clock_)
                                    : FieldsOfChanges(changes));
        return;
    }
    const TSwipeClockEEOptions options = ToSwipeClockEEOptions(options_);
    TSwipeClockEmployeeParams params;
    if (kind == TSyncActionKind::Create) {
        params = MakeAddEmployeeParams(payroll_, options, true, *logger_);
    } else if (kind == TSyncActionKind::Update && record) {
        std::vector<std::string> planned;
        for (const TChangedFieldRec& change : changes)
            if (!change.Target.empty()) planned.push_back(change.Target);
        TSwipeClockEmployeeParams payroll =
            MakeUpdateEmployeeParams(record->Employee, payroll_, options, *logger_);
        // These are compared and shown trimmed: what is sent is what the plan shows.
        for (std::string* value :
             {&payroll.Supervisor, &payroll.CardNum1, &payroll.CardNum2, &payroll.Password})
            *value = Trim(*value);
        // The record's own values stay for every field not in planned, so an update changes only
        // what the plan shows.
        params = MergePlannedParams(RecordEmployeeParams(record->Employee), payroll, planned);
    } else {
        // Deletes and updates without a record store no parameters, so PlannedParams then fails
        // for them.
        return;
    }
    CheckEmployeeParamsSendable(params);
    // A later plan for the same kind and code replaces the earlier one.
    plannedParams_[{static_cast<int>(kind), code}] = std::move(params);
}

// A miss re-plans from the action itself, which needs the payroll cursor already on the employee,
// as LocateOrFail in ApplyAction ensures.
const TSwipeClockEmployeeParams& TSwipeClockEmployeeUpdater::PlannedParams(
    const TSyncActionInfo& action) {
    const std::pair<int, std::string> key{static_cast<int>(action.Action), action.Name};
    auto found = plannedParams_.find(key);
    if (found == plannedParams_.end()) {
        // A list planned elsewhere: made now, by the same rules.
        const TRecord* record =
            action.RecordIndex >= 0 && action.RecordIndex < static_cast<int32_t>(records_.size())
                ? &records_[static_cast<size_t>(action.RecordIndex)]
                : nullptr;
        // An out-of-range record index passes nullptr, so an update stores nothing and the throw
        // below follows.
        PlanRequest(action.Action, action.Name, record, action.ChangedFields);
        found = plannedParams_.find(key);
        if (found == plannedParams_.end())
            throw EqzException(
                Format("Employee %s cannot be sent: nothing was planned for it", action.Name));
    }
    return found->second;
}

// Codes are listed in the order they were compared, active records before inactive ones.
void TSwipeClockEmployeeUpdater::LogNotFullyCompared() {
    if (notFullyCompared_.empty()) return;
    // An event, not a warning: employees without recent cards are common.
    logger_->LogEvent(Format(
        "%s could not be fully compared (no TimeWorks time card yesterday or today; "
        "fields an update sends to them are shown with an unknown old value): %s",
        CountOf(static_cast<int>(notFullyCompared_.size()), "employee"),
        JoinStrings(notFullyCompared_, ", ")));
}

// A stat counter rises only after its request returned without throwing.
void TSwipeClockEmployeeUpdater::ApplyAction(const TSyncActionInfo& action, TSyncStat& stat) {
    switch (action.Action) {
        case TSyncActionKind::Create:
            LocateOrFail(action.Name);
            if (consolidated_) {
                connection_->AddEmployee(PlannedParams(action));
            } else {
                // Trimmed here and upper-cased by ShouldSendPassword, so a repeated create of one
                // code does not send the password again.
                const bool sendPassword = ShouldSendPassword(Trim(action.Name));
                // true marks a new employee; the fields are built from the row LocateOrFail just
                // positioned.
                connection_->UpdateEmployeeFields_api12(
                    payroll_, BuildUpdateEmployeeFields(payroll_, options_, sendPassword, clock_),
                    ToSwipeClockEEOptions(options_), true);
            }
            ++stat.Created;
            break;
        case TSyncActionKind::Update:
            LocateOrFail(action.Name);
            if (consolidated_) {
                // PlannedParams needs the record to re-plan an update, so a bad index is refused
                // before any request.
                if (action.RecordIndex < 0 ||
                    action.RecordIndex >= static_cast<int32_t>(records_.size()))
                    throw EqzException(Format(
                        "Employee %s cannot be updated: there is no TimeWorks record to update",
                        action.Name));
                // The record's own values for everything the plan does not change.
                connection_->UpdateEmployee(PlannedParams(action));
            } else {
                // Exactly what was planned.
                const std::vector<FieldToUpdate> fields = FieldsOfChanges(action.ChangedFields);
                // An update with no field would change nothing; it fails and Apply counts it as
                // failed.
                if (fields.empty())
                    throw EqzException(
                        Format("Employee %s cannot be updated: no field was planned", action.Name));
                connection_->UpdateEmployeeFields_api12(payroll_, fields,
                                                        ToSwipeClockEEOptions(options_), false);
            }
            ++stat.Modified;
            break;
        case TSyncActionKind::Delete: {
            if (consolidated_)
                throw EqzException(
                    Format("Employee %s cannot be marked as terminated in a consolidated database",
                           action.Name));
            // Defaults to now; the payroll termination date replaces it when the employee is found
            // and the date is set, and the removal is sent even when the code is not found.
            TDateTime date = clock_->Now();
            if (LocatePayroll(action.Name)) {
                const TDateTime terminated = payroll_.FieldDate("CURRENT_TERMINATION_DATE");
                if (!terminated.IsZero()) date = terminated;
            }
            connection_->RemoveEmployee(action.Name, date);
            ++stat.Deleted;
            break;
        }
    }
}

// sent is the index of the first unprocessed action, so failed ones count among the sent and their
// number is given as errors. Example: cancelling at the step after the second of 5 actions gives
// "2 of 5 actions were sent" and 3 not sent.
void TSwipeClockEmployeeUpdater::ThrowApplyCancelled(const ISyncActionsRO& actions, int sent,
                                                     const TSyncStat& stat) {
    std::vector<std::string> left;
    for (int i = sent; i < actions.Count(); ++i)
        left.push_back(SyncActionKindName(actions.Get(i).Action) + " " + actions.Get(i).Name);
    std::string summary = Format("Cancelled: %d of %d actions were sent (%d with errors).", sent,
                                 actions.Count(), static_cast<int>(stat.Errors));
    if (!left.empty())
        summary +=
            Format(" Not sent (%d): %s", static_cast<int>(left.size()), JoinStrings(left, ", "));
    logger_->LogWarning(summary);
    // The throw passes through Apply's inner catch, which ends the progress; LogApplyOutcome is
    // not written for a cancelled run.
    throw EApplyCancelled(summary);
}

// Sends actions in list order and keeps going after ordinary errors; only cancellation or
// kMaxTransportFailures unreachable answers in a row end it early.
void TSwipeClockEmployeeUpdater::Apply(const ISyncActionsRO& actions, IProgressIndicator& progress,
                                       TSyncStat& stat) {
    // The counters are reset, so stat describes this run only.
    stat = BuildEmptySyncStat();
    TLogBlockScope block(*logger_, "Synchronizing TimeWorks employee records");
    try {
        LogSettings();
        progress.StartProgress("Synchronizing TimeWorks employee records", actions.Count());
        try {
            // Every action ends in exactly one of these lists; their lengths add up to the
            // actions planned.
            std::vector<std::string> sent, failed, uncertain, notSent;
            int unreachable = 0;  // consecutive actions that failed to reach the service
            int i = 0;
            // The limit is checked before each action: after the Nth unreachable answer in a row
            // the loop leaves with i on the next action, which then falls to notSent. If that was
            // the last action, notSent stays empty.
            for (; i < actions.Count() && unreachable < kMaxTransportFailures; ++i) {
                const TSyncActionInfo& action = actions.Get(i);
                const std::string name = SyncActionKindName(action.Action) + " " + action.Name;
                TLogBlockScope actionBlock(*logger_, "Processing employee");
                try {
                    logger_->LogContextItem("Employee Code", action.Name);
                    logger_->LogContextItem("Action", SyncActionKindName(action.Action));
                    // An action is sent in full: Cancel stops the apply between actions.
                    TCancellationHold sending;
                    ApplyAction(action, stat);
                    // Any answer shows the service is reachable, so both this line and the general
                    // catch reset the count.
                    unreachable = 0;
                    sent.push_back(name);
                } catch (const ETimeClockUnreachable& e) {
                    // A request that may have arrived goes to uncertain, otherwise to failed;
                    // either way it is an error.
                    ++unreachable;
                    ++stat.Errors;
                    (e.MayHaveArrived() ? uncertain : failed).push_back(name);
                    logger_->StopException();
                } catch (...) {
                    unreachable = 0;
                    ++stat.Errors;
                    failed.push_back(name);
                    logger_->StopException();
                }
                try {
                    progress.Step();
                } catch (const ECancelledByOperator&) {
                    // The current action was already processed, so the summary counts it as sent.
                    ++i;
                    ThrowApplyCancelled(actions, i, stat);
                }
            }
            for (; i < actions.Count(); ++i)
                notSent.push_back(SyncActionKindName(actions.Get(i).Action) + " " +
                                  actions.Get(i).Name);
            // Each action not sent also counts as an error in stat.
            stat.Errors += static_cast<int32_t>(notSent.size());
            if (!notSent.empty())
                logger_->LogErrorFmt(
                    "TimeWorks did not answer %d actions in a row; sending stopped, %s",
                    kMaxTransportFailures,
                    CountOf(static_cast<int>(notSent.size()), "action") + " not sent");
            LogApplyOutcome(actions.Count(), sent, failed, uncertain, notSent);
        } catch (...) {
            // Progress ends on every path, cancellation included, before the exception leaves.
            progress.EndProgress();
            throw;
        }
        progress.EndProgress();
    } catch (...) {
        logger_->PassthroughException();
    }
}
