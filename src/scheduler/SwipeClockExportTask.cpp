// The employee export task of the program's adapter. Kept apart from the import task's unit:
// the two option families come from libraries with headers that cannot share one unit.
#include <memory>

#include "common/UserInteraction.h"
#include "payroll/EEFilter.h"
#include "payroll/VelEEData.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "timeclock/export/EEExportOptions.h"
#include "timeclock/export/EmployeeExportRun.h"
#include "timeclock/export/VelEEExportPayroll.h"

// Builds an unattended export setup from the task's parameters and the company's stored connection
// and consolidated-database settings, then hands it to RunEmployeeExport.
void TSwipeClockTaskAdapter::EEExport_Execute() {
    TEmployeeExportSetup setup;
    setup.Company = task_->Company();
    setup.SystemName = "TimeWorks";
    setup.Interactive = false;
    setup.Endpoints = endpoints_;
    setup.Options = LoadEEExportOptions(*task_->ParamSettings(), "");
    TEEFilter filter = LoadEEFilter(*task_->ParamSettings(), "");
    setup.Connection = GetSwipeclockConnectionParam();
    setup.Consolidated = GetExtAppSettings();
    // The payroll is built inside a lambda so RunEmployeeExport decides when the employee data is
    // created. The lambda captures filter by reference, so it is only valid while this method
    // runs.
    auto makePayroll = [this, &filter]() {
        return CreateExportPayroll(
            std::make_unique<TVelEEData>(GetVelAPIConnectionPtr(), task_->Company(), logger_),
            filter);
    };
    RunEmployeeExport(setup, makePayroll, logger_, *CreateUnattendedInteraction());
}

// The options text and the filter text are joined by CRLF only when the options text is not empty,
// so no leading blank line appears.
void TSwipeClockTaskAdapter::EEExport_Describe(std::string& text) {
    text = DescribeEEExportOptions(LoadEEExportOptions(*task_->ParamSettings(), ""));
    if (!text.empty()) text += "\r\n";
    text += DescribeEEFilter(LoadEEFilter(*task_->ParamSettings(), ""));
}

IScheduledTaskPtr NewEEExportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const TEEFilter& filter, const TEEExportOptions& options,
                                  const std::function<void(IqzSettings&)>& more) {
    // Filter and options are saved first and more runs last, so more can add to those parameters.
    return store.NewTask("EEExport", "Employee Export", company, [&](IqzSettings& params) {
        SaveEEFilter(filter, params, "");
        SaveEEExportOptions(options, params, "");
        if (more) more(params);
    });
}

IScheduledTaskPtr NewEEExportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const std::function<void(IqzSettings&)>& more) {
    // Uses default-constructed filter and options.
    return NewEEExportTask(store, company, TEEFilter{}, TEEExportOptions{}, more);
}
