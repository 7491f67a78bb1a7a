#pragma once

#include <string>

#include "scheduler/TaskAdapter.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEndpoints.h"

struct TTCImportOptions;
struct TEEFilter;
struct TEEExportOptions;

// The task kinds of this program: "TCImport" (a timeclock data import into the only open
// payroll batch) and "EEExport" (an employee export to TimeWorks).
class TSwipeClockTaskAdapter : public TTaskAdapterCustomBase {
  public:
    TSwipeClockTaskAdapter(bool useAppSettings, IqzSettingsPtr appSettings,
                           TTaskAdapterContext context,
                           TSwipeClockEndpoints endpoints = ConfiguredSwipeClockEndpoints());

  protected:
    std::string ClassName() const override { return "TSwipeClockTaskAdapter"; }
    TTimeClockImportData GetTimeClockData(const TVelPayrollBatchDef& batch) override;

    void TCImport_Describe(std::string& text);
    void EEExport_Execute();
    void EEExport_Describe(std::string& text);

  private:
    // The per-company settings of the task's company.
    std::string CompanyPath() const;
    TSwipeClockConnectionParam GetSwipeclockConnectionParam();
    bool GetExtAppSettings();

    TSwipeClockEndpoints endpoints_;
};

// The adapter the program entry uses: the given (per-user application) settings,
// redirection's payroll files and the configured time clock endpoints, both trusting the
// Certificate file when it exists.
ITaskAdapterPtr CreateSwipeClockTaskAdapter(IqzSettingsPtr appSettings);

// New tasks from the window's current settings.
IScheduledTaskPtr NewTCImportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const TTCImportOptions& options);
IScheduledTaskPtr NewEEExportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const TEEFilter& filter, const TEEExportOptions& options);
// The same with the options' defaults.
IScheduledTaskPtr NewTCImportTask(const TTaskStore& store, const TVelCompanyDef& company);
IScheduledTaskPtr NewEEExportTask(const TTaskStore& store, const TVelCompanyDef& company);
