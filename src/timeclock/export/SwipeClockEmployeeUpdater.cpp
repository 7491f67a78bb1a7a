#include "timeclock/export/SwipeClockEmployeeUpdater.h"

#include <algorithm>
#include <unordered_map>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/export/EmployeeComparison.h"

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

void TSwipeClockEmployeeUpdater::Analyze(TAnalyzeResult& result) {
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
        if (!consolidated_) LoadSwipeCustomFields();

        AnalyzeActive(*actions, result.Errors);
        AnalyzeInactive(*actions, result.Errors);
        AnalyzePayroll(*actions, result.Errors);
    } catch (...) {
        logger_->PassthroughException();
    }
}

void TSwipeClockEmployeeUpdater::RemoveSwipeclockEEsFromOtherCompanies() {
    TLogBlockScope block(*logger_,
                         "Removing Swipeclock employees from other companies from the list");
    try {
        if (!consolidated_) return;
        const std::string company = Trim(payroll_.CustomCompanyNumber());
        std::erase_if(records_, [&](const TRecord& record) {
            return !SameText(Trim(record.Employee.Location()), company);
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

void TSwipeClockEmployeeUpdater::AnalyzeActive(ISyncActions& actions, int32_t& errors) {
    for (size_t i = 0; i < records_.size(); ++i) {
        const TRecord& record = records_[i];
        if (!record.EndDate.empty()) continue;
        try {
            OpenRecordBlock("Analyzing TimeWorks employee record (active)", record);
        } catch (...) {
            logger_->PassthroughException();
        }
        try {
            if (payroll_.LocateEE(record.Code) && payroll_.AcceptedByFilter(*logger_)) {
                if (IsActiveEmployee(payroll_)) {
                    const TSwipeCustomFieldsRow* custom =
                        consolidated_ ? nullptr : customFields_.Find(record.Code);
                    TChangedFieldRecs changes =
                        CompareFields(record.Employee, payroll_, options_, consolidated_, custom);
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
    }
}

void TSwipeClockEmployeeUpdater::AnalyzeInactive(ISyncActions& actions, int32_t& errors) {
    // Codes with an active record, then each inactive code once: only the first inactive
    // record of a code is analysed, and none when the code has an active record.
    std::unordered_set<std::string> seen;
    for (const TRecord& record : records_)
        if (record.EndDate.empty()) seen.insert(record.Code);

    for (size_t i = 0; i < records_.size(); ++i) {
        const TRecord& record = records_[i];
        if (record.EndDate.empty() || seen.count(record.Code)) continue;
        try {
            OpenRecordBlock("Analyzing TimeWorks employee record (inactive)", record);
        } catch (...) {
            logger_->PassthroughException();
        }
        try {
            seen.insert(record.Code);
            if (payroll_.LocateEE(record.Code)) {
                if (IsActiveEmployee(payroll_)) {
                    if (payroll_.AcceptedByFilter(*logger_)) {
                        const TSwipeCustomFieldsRow* custom =
                            consolidated_ ? nullptr : customFields_.Find(record.Code);
                        TChangedFieldRecs changes = CompareFields(record.Employee, payroll_,
                                                                  options_, consolidated_, custom);
                        if (!changes.empty())
                            actions.Add(record.Code, TSyncActionKind::Update, changes,
                                        static_cast<int32_t>(i));
                    }
                } else {
                    // A termination without a date gives nothing to compare: the record is
                    // inactive already, and an update would clear its end date.
                    const std::string payrollDate = ExpectedEndDate(payroll_);
                    if (!payrollDate.empty() &&
                        NormalizeSwipeClockDate(record.EndDate) != payrollDate && !consolidated_)
                        actions.Add(record.Code, TSyncActionKind::Update,
                                    {{"End date", payrollDate, record.Employee.EndDate()}}, -1);
                }
            }
        } catch (...) {
            ++errors;
            logger_->StopException();
        }
        logger_->LogExit();
    }
}

void TSwipeClockEmployeeUpdater::AnalyzePayroll(ISyncActions& actions, int32_t& errors) {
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
            if (IsActiveEmployee(payroll_) && payroll_.AcceptedByFilter(*logger_) &&
                !codes.count(Trim(code))) {
                if (Trim(code).empty())
                    logger_->LogWarningFmt("Velmora employee %s %s doesn't have Employee Code.",
                                           payroll_.FieldText("FIRST_NAME"),
                                           payroll_.FieldText("LAST_NAME"));
                else
                    actions.Add(code, TSyncActionKind::Create, {}, -1);
            }
        } catch (...) {
            ++errors;
            logger_->StopException();
        }
        logger_->LogExit();
    }
}

void TSwipeClockEmployeeUpdater::LocateOrFail(const std::string& code) {
    if (!payroll_.LocateEE(code)) throw EqzException(Format("Velmora employee %s not found", code));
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
                connection_->UpdateEmployeeFields_api12(
                    payroll_, BuildUpdateEmployeeFields(payroll_, options_, false, clock_),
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
            if (payroll_.LocateEE(action.Name)) {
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
            for (int i = 0; i < actions.Count(); ++i) {
                const TSyncActionInfo& action = actions.Get(i);
                TLogBlockScope actionBlock(*logger_, "Processing employee");
                try {
                    logger_->LogContextItem("Employee Code", action.Name);
                    logger_->LogContextItem("Action", SyncActionKindName(action.Action));
                    ApplyAction(action, stat);
                } catch (...) {
                    ++stat.Errors;
                    logger_->StopException();
                }
                progress.Step();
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
