#include "scheduler/SwipeClockTaskAdapter.h"

#include <utility>

#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/SwipeClockConnection.h"
#include "timeclock/import/TCImportOptions.h"
#include "timeclock/import/TimeClockData.h"

TSwipeClockTaskAdapter::TSwipeClockTaskAdapter(bool useAppSettings, IqzSettingsPtr appSettings,
                                               TTaskAdapterContext context,
                                               TSwipeClockEndpoints endpoints)
    : TTaskAdapterCustomBase(useAppSettings, std::move(appSettings), std::move(context)),
      endpoints_(std::move(endpoints)) {
    RegisterMethod("TCImport_Describe", [this](std::string& text) { TCImport_Describe(text); });
    RegisterMethod("EEExport_Execute", [this](std::string&) { EEExport_Execute(); });
    RegisterMethod("EEExport_Describe", [this](std::string& text) { EEExport_Describe(text); });
}

std::string TSwipeClockTaskAdapter::CompanyPath() const {
    return CompanyUniquePath(task_->Company());
}

TSwipeClockConnectionParam TSwipeClockTaskAdapter::GetSwipeclockConnectionParam() {
    return LoadConnectionSettings(GetSettings(), CompanyPath());
}

bool TSwipeClockTaskAdapter::GetExtAppSettings() {
    return LoadExtAppSettings(GetSettings(), CompanyPath()).ConsolidatedDatabase;
}

TTimeClockImportData TSwipeClockTaskAdapter::GetTimeClockData(const TVelPayrollBatchDef& batch) {
    TSwipeClockConnectionParam param = GetSwipeclockConnectionParam();
    int databaseType = GetDatabaseType(param, logger_, nullptr, endpoints_);
    TTCImportOptions options;
    LoadTCImportOptions(*task_->ParamSettings(), "", databaseType, options);
    if (batch.HasEarnings && !options.AllowImportToBatchesWithUserEarningLines)
        throw EqzException(
            "This payroll batch already has checks with earnings. You may be doing import "
            "second time.");
    TTimeClockPeriod period{batch.PeriodBeginDate, batch.PeriodEndDate};
    return ::GetTimeClockData(param, options, logger_, GetVelAPIConnection(), GetExtAppSettings(),
                              period, task_->Company(), endpoints_);
}

void TSwipeClockTaskAdapter::TCImport_Describe(std::string& text) {
    int databaseType =
        GetDatabaseType(GetSwipeclockConnectionParam(), logger_, nullptr, endpoints_);
    TTCImportOptions options;
    LoadTCImportOptions(*task_->ParamSettings(), "", databaseType, options);
    text = DescribeTCImportOptions(options);
}

ITaskAdapterPtr CreateSwipeClockTaskAdapter(IqzSettingsPtr appSettings) {
    TTaskAdapterContext context = DefaultTaskAdapterContext();
    TSwipeClockEndpoints endpoints = ConfiguredSwipeClockEndpoints();
    endpoints.CertificateFile = context.PayrollEnvironment.CertificateFile;
    return std::make_shared<TSwipeClockTaskAdapter>(true, std::move(appSettings), context,
                                                    endpoints);
}

IScheduledTaskPtr NewTCImportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const TTCImportOptions& options) {
    IScheduledTaskPtr task = store.NewTask("TCImport", "Timeclock Data Import", company);
    SaveTCImportOptions(options, *task->ParamSettings(), "");
    return task;
}

IScheduledTaskPtr NewTCImportTask(const TTaskStore& store, const TVelCompanyDef& company) {
    return NewTCImportTask(store, company, TTCImportOptions{});
}
