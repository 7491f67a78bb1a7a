#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/Cancellation.h"
#include "common/DateTime.h"
#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEndpoints.h"
#include "timeclock/export/EEExportOptions.h"
#include "timeclock/export/ExportPayroll.h"
#include "timeclock/export/PlannedActions.h"
#include "timeclock/export/SwipeCustomFields.h"
#include "timeclock/export/SyncStat.h"
#include "timeclock/export/TimeClockEmployeeService.h"

// Cancel pressed during the apply: it stopped after the action in hand. Silent like any
// cancel; Summary says how many actions were sent and which were not.
class EApplyCancelled : public ECancelledByOperator {
  public:
    explicit EApplyCancelled(std::string summary) : summary_(std::move(summary)) {}
    const std::string& Summary() const { return summary_; }

  private:
    std::string summary_;
};

struct TAnalyzeResult {
    int32_t Errors = 0;  // time clock records whose analysis failed
    ISyncActionsROPtr Actions;
};

// Keeps the employee records of one TimeWorks / TimeWorks Plus site in line with the
// employees of one payroll company. Analyze plans creations, updates and terminations;
// Apply sends them. Consolidated mode: the site holds several companies, told apart by
// Location; site mode: the site belongs to this company alone.
class TSwipeClockEmployeeUpdater {
  public:
    TSwipeClockEmployeeUpdater(
        const TSwipeClockConnectionParam& param, bool consolidated, IExportPayroll& payroll,
        ICommonLoggerPtr logger, const TEEExportOptions& options,
        const TSwipeClockEndpoints& endpoints = ConfiguredSwipeClockEndpoints(),
        IClockPtr clock = SystemClock());
    // The same with the time clock side handed in.
    TSwipeClockEmployeeUpdater(std::unique_ptr<ITimeClockEmployeeService> service,
                               bool consolidated, IExportPayroll& payroll, ICommonLoggerPtr logger,
                               const TEEExportOptions& options, IClockPtr clock = SystemClock());
    ~TSwipeClockEmployeeUpdater();
    TSwipeClockEmployeeUpdater(const TSwipeClockEmployeeUpdater&) = delete;
    TSwipeClockEmployeeUpdater& operator=(const TSwipeClockEmployeeUpdater&) = delete;

    // Counts the time clock records and payroll employees compared on `progress`, if given.
    void Analyze(TAnalyzeResult& result, IProgressIndicator* progress = nullptr);
    // Stops sending after kMaxTransportFailures actions in a row fail because the service
    // cannot be reached; the actions left are logged by code and counted as errors. Cancel
    // (from a step of `progress`) ends it after the action in hand with EApplyCancelled.
    void Apply(const ISyncActionsRO& actions, IProgressIndicator& progress, TSyncStat& stat);
    static constexpr int kMaxTransportFailures = 3;

    // Yes the first time it is asked for a code (ignoring case), no afterwards.
    bool ShouldSendPassword(const std::string& code);

    // The time clock records left after the steps that drop records, in list order (for tests).
    int RecordCount() const { return static_cast<int>(records_.size()); }
    const TSwipeCustomFields& CustomFields() const { return customFields_; }

  private:
    struct TRecord {
        TXMLEmployees Employee;
        bool HasCode = false;
        std::string Code;     // trimmed
        std::string EndDate;  // trimmed
    };

    void RemoveSwipeclockEEsFromOtherCompanies();
    void ValidateSwipeClockEECodes();
    void LoadSwipeCustomFields();
    void LogSettings();
    void AnalyzeActive(ISyncActions& actions, int32_t& errors, TProgressScope& compared);
    void AnalyzeInactive(ISyncActions& actions, int32_t& errors, TProgressScope& compared);
    void AnalyzePayroll(ISyncActions& actions, int32_t& errors, TProgressScope& compared);
    void OpenRecordBlock(const char* blockName, const TRecord& record);
    void ApplyAction(const TSyncActionInfo& action, TSyncStat& stat);
    [[noreturn]] void ThrowApplyCancelled(const ISyncActionsRO& actions, int sent,
                                          const TSyncStat& stat);
    void LocateOrFail(const std::string& code);
    void IndexPayroll(ISyncActions& actions, int32_t& errors);
    // Makes the payroll employee that stands for the code current: the only row with the
    // code, or the active one of several. False when there is none, or several active ones.
    bool LocatePayroll(const std::string& code);
    void LogNotFullyCompared();
    // What became of every planned action: sent, failed, uncertain (sent, no answer) and not
    // sent, each listed with its count.
    void LogApplyOutcome(int planned, const std::vector<std::string>& sent,
                         const std::vector<std::string>& failed,
                         const std::vector<std::string>& uncertain,
                         const std::vector<std::string>& notSent);
    // The payroll status is one of the payroll's status codes (its V_FIELD_CONSTANTS).
    bool IsKnownStatus(const std::string& status) const;
    // Makes what the action will send and fails, naming the employee and the field, when
    // TimeWorks could not take a value: such an action is not planned.
    void PlanRequest(TSyncActionKind kind, const std::string& code, const TRecord* record,
                     const TChangedFieldRecs& changes);
    const TSwipeClockEmployeeParams& PlannedParams(const TSyncActionInfo& action);

    std::unique_ptr<ITimeClockEmployeeService> connection_;
    ICommonLoggerPtr logger_;
    TEEExportOptions options_;
    IExportPayroll& payroll_;
    bool consolidated_;
    IClockPtr clock_;
    std::optional<TXMLNewDataSet> employees_;
    std::vector<TRecord> records_;
    TSwipeCustomFields customFields_;
    std::unordered_set<std::string> passwordCodes_;  // upper-cased
    // Payroll rows by trimmed code: the row that stands for the code, or -1 when several
    // active rows share it (nothing is done for such a code).
    std::unordered_map<std::string, int> payrollRows_;
    // Consolidated mode: codes held by records of other companies, with their location.
    std::unordered_map<std::string, std::string> otherCompanies_;
    // Site mode: codes compared without a time card report row.
    std::vector<std::string> notFullyCompared_;
    std::unordered_set<std::string> knownStatuses_;
    // Codes held by several active time clock records: an update by code could not tell them
    // apart, so nothing is planned for them.
    std::unordered_set<std::string> sharedCodes_;
    // Consolidated mode: what each planned create and update sends, by kind and code.
    std::map<std::pair<int, std::string>, TSwipeClockEmployeeParams> plannedParams_;
};
