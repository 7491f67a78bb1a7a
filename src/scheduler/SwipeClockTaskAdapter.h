#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    void CheckParameters() override;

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

// The database type of a company's time clock site as last read from the service (kept under
// the company's settings with the site it belongs to); none when it was never read or the
// site changed since. Describing a task uses it, so listing tasks contacts no service.
std::optional<int> KnownDatabaseType(IqzSettings& settings, const TVelCompanyDef& company);
void RememberDatabaseType(IqzSettings& settings, const TVelCompanyDef& company,
                          const std::string& site, int databaseType);
// Reads the type from the service for each company whose type is not known and remembers it;
// stops early when cancel is set. Up to `together` companies are asked at once, so a thousand
// sites take minutes rather than one timeout each in turn. Touches only the settings store
// (which serialises its own operations) and the network, so it may run on a thread of its
// own. Failures of one company are skipped. Returns how many types were read.
int RefreshDatabaseTypes(const IqzSettingsPtr& settings,
                         const std::vector<TVelCompanyDef>& companies,
                         const TSwipeClockEndpoints& endpoints, const std::atomic<bool>& cancel,
                         int together = 8);

// Whether a task description was made without the site's database type (it names that).
bool DescriptionAwaitsDatabaseType(const std::string& description);

// The adapter the program entry uses: the given (per-user application) settings,
// redirection's payroll files and the configured time clock endpoints, both trusting the
// Certificate file when it exists.
ITaskAdapterPtr CreateSwipeClockTaskAdapter(IqzSettingsPtr appSettings);

// New tasks from the window's current settings; more writes further parameters before the
// task appears (a failure there leaves no task).
IScheduledTaskPtr NewTCImportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const TTCImportOptions& options,
                                  const std::function<void(IqzSettings&)>& more = nullptr);
IScheduledTaskPtr NewEEExportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const TEEFilter& filter, const TEEExportOptions& options,
                                  const std::function<void(IqzSettings&)>& more = nullptr);
// The same with the options' defaults.
IScheduledTaskPtr NewTCImportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const std::function<void(IqzSettings&)>& more = nullptr);
IScheduledTaskPtr NewEEExportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const std::function<void(IqzSettings&)>& more = nullptr);
