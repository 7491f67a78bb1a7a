#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/ConnectionSettings.h"
#include "common/DateTime.h"
#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEndpoints.h"
#include "timeclock/export/EEExportOptions.h"
#include "timeclock/export/ExportPayroll.h"
#include "timeclock/export/SyncStat.h"

// Everything one employee export run needs besides the payroll employees.
struct TEmployeeExportSetup {
    TSwipeClockConnectionParam Connection;
    bool Consolidated = false;
    TEEExportOptions Options;
    TVelCompanyDef Company;
    // "TimeWorks&Plus" in the window, "TimeWorks" in a task.
    std::string SystemName = "TimeWorks&Plus";
    // Interactive runs ask the operator to confirm the plan and show the outcome.
    bool Interactive = true;
    // Counts the employees compared (the window's wait window); none: not counted.
    IProgressIndicator* Progress = nullptr;
    TSwipeClockEndpoints Endpoints = ConfiguredSwipeClockEndpoints();
    IClockPtr Clock = SystemClock();
};

// Builds the company's payroll employees (with the export's filter); runs inside the export's
// log block, so a failure ends the run as "... failed".
using TExportPayrollFactory = std::function<std::unique_ptr<IExportPayroll>()>;

// "<system> employee records update".
std::string EmployeeExportTitle(const std::string& systemName);

// Logs the outcome (a warning when there were errors) and, interactively, shows it.
void ReportSyncStat(ICommonLogger& logger, IUserInteraction* interaction, const std::string& title,
                    const TSyncStat& stat);

// One whole export: fetch the payroll employees, analyse, log the plan, let the operator
// confirm it (interactive runs; declining raises "User cancelled operation" before anything is
// sent), apply, report. Any failure is logged as "<title> failed" and passed on.
TSyncStat RunEmployeeExport(const TEmployeeExportSetup& setup,
                            const TExportPayrollFactory& makePayroll,
                            const ICommonLoggerPtr& logger, IUserInteraction& interaction);
