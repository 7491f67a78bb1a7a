#include "timeclock/export/SwipeClockEmployeeUpdater.h"

#include <algorithm>
#include <unordered_map>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/TCConnectionBase.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/export/EmployeeComparison.h"
#include "timeclock/export/SiteFieldRules.h"

namespace {

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

}  // namespace

TSwipeClockEmployeeUpdater::TSwipeClockEmployeeUpdater(const TSwipeClockConnectionParam& param,
                                                       bool consolidated, IExportPayroll& payroll,
                                                       ICommonLoggerPtr logger,
                                                       const TEEExportOptions& options,
                                                       const TSwipeClockEndpoints& endpoints,
                                                       IClockPtr clock)
    : TSwipeClockEmployeeUpdater(CreateTimeClockEmployeeService(param, logger, endpoints),
                                 consolidated, payroll, logger, options, std::move(clock)) {}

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

void TSwipeClockEmployeeUpdater::LogSettings() {
    logger_->LogContextItem("Consolidated database", BoolText(consolidated_));
    LogEEExportOptions(*logger_, options_);
    payroll_.LogFilter(*logger_);
}

bool TSwipeClockEmployeeUpdater::ShouldSendPassword(const std::string& code) {
    return passwordCodes_.insert(UpperCase(code)).second;
}

void TSwipeClockEmployeeUpdater::Analyze(TAnalyzeResult& result, IProgressIndicator* progress) {
    result.Errors = 0;
    ISyncActionsPtr actions = CreateSyncActions("TimeWorks", "Employee", "marked as terminated");
    result.Actions = actions;

    TLogBlockScope block(*logger_, "Analyzing employee records");
    try {
        LogSettings();
        employees_.emplace(connection_->GetEmployees());
        records_.clear();
        records_.reserve(static_cast<size_t>(employees_->Count()));
        for (int i = 0; i < employees_->Count(); ++i) {
            TXMLEmployees employee = employees_->Employees(i);
            const bool hasCode = employee.Has("EmployeeCode");
            records_.push_back({employee, hasCode, hasCode ? Trim(employee.EmployeeCode()) : "",
                                Trim(employee.EndDate())});
        }
        RemoveSwipeclockEEsFromOtherCompanies();
        ValidateSwipeClockEECodes();
        IndexPayroll();
        if (!consolidated_) LoadSwipeCustomFields();

        notFullyCompared_.clear();
        // Every record is either active or inactive: one step each, then one per payroll row.
        TProgressScope compared(progress, "Comparing employees",
                                static_cast<int>(records_.size()) + payroll_.EmployeeCount());
        AnalyzeActive(*actions, result.Errors, compared);
        AnalyzeInactive(*actions, result.Errors, compared);
        AnalyzePayroll(*actions, result.Errors, compared);
        LogNotFullyCompared();
    } catch (...) {
        logger_->PassthroughException();
    }
}

void TSwipeClockEmployeeUpdater::RemoveSwipeclockEEsFromOtherCompanies() {
    TLogBlockScope block(*logger_,
                         "Removing Swipeclock employees from other companies from the list");
    try {
        otherCompanies_.clear();
        if (!consolidated_) return;
        const std::string company = Trim(payroll_.CustomCompanyNumber());
        std::erase_if(records_, [&](const TRecord& record) {
            const std::string location = Trim(record.Employee.Location());
            if (SameText(location, company)) return false;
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
        for (auto it = records_.rbegin(); it != records_.rend(); ++it)
            if (!it->HasCode)
                logger_->LogWarningFmt("TimeWorks employee %s %s doesn't have Employee Code.",
                                       it->Employee.FirstName(), it->Employee.LastName());
        std::erase_if(records_, [](const TRecord& record) { return !record.HasCode; });

        // Active records grouped by code: one warning per pair, in the order of a pairwise
        // scan (first record, then second), without comparing every pair.
        std::unordered_map<std::string, std::vector<size_t>> groups;
        std::vector<size_t> active;
        for (size_t i = 0; i < records_.size(); ++i) {
            if (!records_[i].EndDate.empty()) continue;
            groups[records_[i].Code].push_back(i);
            active.push_back(i);
        }
        std::unordered_map<std::string, size_t> seen;  // members of a group passed so far
        for (size_t i : active) {
            const std::vector<size_t>& group = groups[records_[i].Code];
            const size_t position = seen[records_[i].Code]++;
            for (size_t k = position + 1; k < group.size(); ++k) {
                const TXMLEmployees& a = records_[i].Employee;
                const TXMLEmployees& b = records_[group[k]].Employee;
                logger_->LogWarningFmt(
                    "TimeWorks employees %s %s and %s %s have the same Employee Code (%s)",
                    a.FirstName(), a.LastName(), b.FirstName(), b.LastName(), records_[i].Code);
            }
        }
    } catch (...) {
        logger_->StopException();
    }
}

void TSwipeClockEmployeeUpdater::LoadSwipeCustomFields() {
    customFields_.Clear();
    const TDateTime today = DateOf(clock_->Now());
    const TDateTime yesterday = IncDay(today, -1);
    TXMLDocPtr document = connection_->GetUnfinalizedPayroll(yesterday, today);
    PutGlueCustomFieldToDS(*logger_, *document, yesterday, today, customFields_);
}

void TSwipeClockEmployeeUpdater::OpenRecordBlock(const char* blockName, const TRecord& record) {
    logger_->LogEntry(blockName);
    logger_->LogContextItem("First Name", record.Employee.FirstName());
    logger_->LogContextItem("Last Name", record.Employee.LastName());
    logger_->LogContextItem("Employee Code", record.Employee.EmployeeCode());
}

void TSwipeClockEmployeeUpdater::AnalyzeActive(ISyncActions& actions, int32_t& errors,
                                               TProgressScope& compared) {
    for (size_t i = 0; i < records_.size(); ++i) {
        const TRecord& record = records_[i];
        if (!record.EndDate.empty()) continue;
        try {
            OpenRecordBlock("Analyzing TimeWorks employee record (active)", record);
        } catch (...) {
            logger_->PassthroughException();
        }
        try {
            if (LocatePayroll(record.Code) && payroll_.AcceptedByFilter(*logger_)) {
                if (IsActiveEmployee(payroll_)) {
                    const TSwipeCustomFieldsRow* custom =
                        consolidated_ ? nullptr : customFields_.Find(record.Code);
                    if (!consolidated_ && !custom) notFullyCompared_.push_back(record.Code);
                    TChangedFieldRecs changes = CompareFields(record.Employee, payroll_, options_,
                                                              consolidated_, custom, clock_->Now());
                    if (!changes.empty())
                        actions.Add(record.Code, TSyncActionKind::Update, changes,
                                    static_cast<int32_t>(i));
                } else if (!consolidated_) {
                    actions.Add(record.Code, TSyncActionKind::Delete, {}, -1);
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

void TSwipeClockEmployeeUpdater::AnalyzeInactive(ISyncActions& actions, int32_t& errors,
                                                 TProgressScope& compared) {
    // Codes with an active record, then each inactive code once: only the first inactive
    // record of a code is analysed, and none when the code has an active record.
    std::unordered_set<std::string> seen;
    for (const TRecord& record : records_)
        if (record.EndDate.empty()) seen.insert(record.Code);

    for (size_t i = 0; i < records_.size(); ++i) {
        const TRecord& record = records_[i];
        if (record.EndDate.empty()) continue;
        if (seen.count(record.Code)) {
            compared.Step();
            continue;
        }
        try {
            OpenRecordBlock("Analyzing TimeWorks employee record (inactive)", record);
        } catch (...) {
            logger_->PassthroughException();
        }
        try {
            seen.insert(record.Code);
            if (LocatePayroll(record.Code)) {
                if (IsActiveEmployee(payroll_)) {
                    if (payroll_.AcceptedByFilter(*logger_)) {
                        const TSwipeCustomFieldsRow* custom =
                            consolidated_ ? nullptr : customFields_.Find(record.Code);
                        if (!consolidated_ && !custom) notFullyCompared_.push_back(record.Code);
                        TChangedFieldRecs changes =
                            CompareFields(record.Employee, payroll_, options_, consolidated_,
                                          custom, clock_->Now());
                        if (!changes.empty())
                            actions.Add(record.Code, TSyncActionKind::Update, changes,
                                        static_cast<int32_t>(i));
                    }
                } else {
                    // A termination without a date gives nothing to compare: the record is
                    // inactive already, and an update would clear its end date.
                    const std::string payrollDate = ExpectedEndDate(payroll_);
                    if (!payrollDate.empty() &&
                        NormalizeSwipeClockDate(record.EndDate) != payrollDate && !consolidated_) {
                        TChangedFieldRec change{"End date", payrollDate,
                                                NormalizeSwipeClockDate(record.EndDate)};
                        change.Target = "EndDate";
                        change.TargetValue = payrollDate;
                        change.EffectiveDate = DateToSwipeClockDate(clock_->Now());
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

void TSwipeClockEmployeeUpdater::AnalyzePayroll(ISyncActions& actions, int32_t& errors,
                                                TProgressScope& compared) {
    std::unordered_set<std::string> codes;
    codes.reserve(records_.size());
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

void TSwipeClockEmployeeUpdater::LocateOrFail(const std::string& code) {
    if (!LocatePayroll(code)) throw EqzException(Format("Velmora employee %s not found", code));
}

bool TSwipeClockEmployeeUpdater::LocatePayroll(const std::string& code) {
    const auto found = payrollRows_.find(Trim(code));
    if (found == payrollRows_.end() || found->second < 0) return false;
    payroll_.MoveToEmployee(found->second);
    return true;
}

void TSwipeClockEmployeeUpdater::IndexPayroll() {
    struct TRows {
        std::vector<int> All;
        std::vector<int> Active;
    };
    std::unordered_map<std::string, TRows> byCode;
    std::vector<std::string> order;
    const int count = payroll_.EmployeeCount();
    for (int row = 0; row < count; ++row) {
        payroll_.MoveToEmployee(row);
        const std::string code = Trim(payroll_.FieldText("CUSTOM_EMPLOYEE_NUMBER"));
        if (code.empty()) continue;
        TRows& rows = byCode[code];
        if (rows.All.empty()) order.push_back(code);
        rows.All.push_back(row);
        if (IsActiveEmployee(payroll_)) rows.Active.push_back(row);
    }
    auto name = [this](int row) {
        payroll_.MoveToEmployee(row);
        return Trim(payroll_.FieldText("FIRST_NAME") + " " + payroll_.FieldText("LAST_NAME"));
    };
    payrollRows_.clear();
    for (const std::string& code : order) {
        const TRows& rows = byCode[code];
        if (rows.All.size() == 1) {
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
            logger_->LogWarningFmt(
                "%d Velmora employees have the same Employee Code (%s); %s (%s) is exported",
                static_cast<int>(rows.All.size()), code, name(row),
                rows.Active.empty() ? "terminated" : "active");
            payrollRows_[code] = row;
        }
    }
}

void TSwipeClockEmployeeUpdater::LogNotFullyCompared() {
    if (notFullyCompared_.empty()) return;
    // An event, not a warning: employees without recent cards are common.
    logger_->LogEvent(Format(
        "%d employees could not be fully compared (no TimeWorks time card yesterday or today; "
        "fields an update sends to them are shown with an unknown old value): %s",
        static_cast<int>(notFullyCompared_.size()), JoinStrings(notFullyCompared_, ", ")));
}

void TSwipeClockEmployeeUpdater::ApplyAction(const TSyncActionInfo& action, TSyncStat& stat) {
    switch (action.Action) {
        case TSyncActionKind::Create:
            LocateOrFail(action.Name);
            if (consolidated_) {
                connection_->AddEmployee(payroll_, ToSwipeClockEEOptions(options_), true);
            } else {
                const bool sendPassword = ShouldSendPassword(Trim(action.Name));
                connection_->UpdateEmployeeFields_api12(
                    payroll_, BuildUpdateEmployeeFields(payroll_, options_, sendPassword, clock_),
                    ToSwipeClockEEOptions(options_), true);
            }
            ++stat.Created;
            break;
        case TSyncActionKind::Update:
            LocateOrFail(action.Name);
            if (consolidated_) {
                if (action.RecordIndex < 0 ||
                    action.RecordIndex >= static_cast<int32_t>(records_.size()))
                    throw EqzException(Format(
                        "Employee %s cannot be updated: there is no TimeWorks record to update",
                        action.Name));
                connection_->UpdateEmployee(
                    records_[static_cast<size_t>(action.RecordIndex)].Employee, payroll_,
                    ToSwipeClockEEOptions(options_));
            } else {
                // Exactly what was planned.
                const std::vector<FieldToUpdate> fields = FieldsOfChanges(action.ChangedFields);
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

void TSwipeClockEmployeeUpdater::Apply(const ISyncActionsRO& actions, IProgressIndicator& progress,
                                       TSyncStat& stat) {
    stat = BuildEmptySyncStat();
    TLogBlockScope block(*logger_, "Synchronizing TimeWorks employee records");
    try {
        LogSettings();
        progress.StartProgress("Synchronizing TimeWorks employee records", actions.Count());
        try {
            int unreachable = 0;  // consecutive actions that failed to reach the service
            int i = 0;
            for (; i < actions.Count() && unreachable < kMaxTransportFailures; ++i) {
                const TSyncActionInfo& action = actions.Get(i);
                TLogBlockScope actionBlock(*logger_, "Processing employee");
                try {
                    logger_->LogContextItem("Employee Code", action.Name);
                    logger_->LogContextItem("Action", SyncActionKindName(action.Action));
                    ApplyAction(action, stat);
                    unreachable = 0;
                } catch (const ETimeClockUnreachable&) {
                    ++unreachable;
                    ++stat.Errors;
                    logger_->StopException();
                } catch (...) {
                    unreachable = 0;
                    ++stat.Errors;
                    logger_->StopException();
                }
                progress.Step();
            }
            if (i < actions.Count()) {
                std::vector<std::string> left;
                for (; i < actions.Count(); ++i)
                    left.push_back(SyncActionKindName(actions.Get(i).Action) + " " +
                                   actions.Get(i).Name);
                stat.Errors += static_cast<int32_t>(left.size());
                logger_->LogErrorFmt(
                    "TimeWorks could not be reached %d times in a row; sending stopped. Not sent "
                    "(%d): %s",
                    kMaxTransportFailures, static_cast<int>(left.size()), JoinStrings(left, ", "));
            }
        } catch (...) {
            progress.EndProgress();
            throw;
        }
        progress.EndProgress();
    } catch (...) {
        logger_->PassthroughException();
    }
}
