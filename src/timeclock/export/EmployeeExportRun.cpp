/*
 * Runs one employee export from start to finish. It builds the payroll employees and an updater,
 * analyses them into a plan, logs the plan and lets the operator confirm it. It then applies the
 * plan, adds the analysis errors to the apply statistics and reports the outcome. Every exception
 * leaves through the logger's pass-through calls inside one log block, and only the catch-all adds
 * a "<title> failed" warning.
 */
#include "timeclock/export/EmployeeExportRun.h"

#include <optional>

#include "common/Cancellation.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/export/PlannedActions.h"
#include "timeclock/export/SwipeClockEmployeeUpdater.h"

std::string EmployeeExportTitle(const std::string& systemName) {
    return Format("%s employee records update", systemName);
}

void ReportSyncStat(ICommonLogger& logger, IUserInteraction* interaction, const std::string& title,
                    const TSyncStat& stat) {
    const std::string text = title + " " + SyncStatToString(stat);
    // With errors, the full statistics are logged as a warning and shown as an error. Otherwise
    // they are logged as an event and only "<title> completed" is shown.
    if (stat.Errors > 0) {
        logger.LogWarning(text);
        if (interaction) interaction->ShowError(text);
    } else {
        logger.LogEvent(text);
        if (interaction) interaction->ShowMessage(title + " completed");
    }
}

TSyncStat RunEmployeeExport(const TEmployeeExportSetup& setup,
                            const TExportPayrollFactory& makePayroll,
                            const ICommonLoggerPtr& logger, IUserInteraction& interaction) {
    const std::string title = EmployeeExportTitle(setup.SystemName);
    // Opened first, so a failure in the payroll factory or the updater's constructor is also
    // logged inside the run's block.
    TLogBlockScope block(*logger, title);
    try {
        LogVelCompanyDef(*logger, setup.Company);
        logger->LogEvent(Format("%s started", title));
        TWaitScope wait(interaction, title);

        std::unique_ptr<IExportPayroll> payroll = makePayroll();
        TSwipeClockEmployeeUpdater updater(setup.Connection, setup.Consolidated, *payroll, logger,
                                           setup.Options, setup.Endpoints, setup.Clock);
        TAnalyzeResult analysis;
        {
            TWaitScope preparing(interaction, "Preparing");
            updater.Analyze(analysis, setup.Progress);
            const std::string plan = analysis.Actions->ToText();
            if (!plan.empty()) logger->LogEvent("Planned actions. See details.", plan);
            if (setup.Interactive && !ConfirmActions(interaction, plan)) {
                // The operator's choice, not a failure: logged, never shown as an error.
                logger->LogEvent("User cancelled operation");
                // Thrown before Apply, so nothing of the plan has been sent.
                throw ECancelledByOperator();
            }
        }

        TSyncStat stat;
        updater.Apply(*analysis.Actions, interaction, stat);
        // Errors found while analysing are added so the reported count covers both phases.
        stat.Errors += analysis.Errors;
        // Non-interactive runs pass no interaction, so ReportSyncStat only logs.
        ReportSyncStat(*logger, setup.Interactive ? &interaction : nullptr, title, stat);
        return stat;
    } catch (const EApplyCancelled& cancelled) {
        // Part of the plan went out: the operator learns which.
        if (setup.Interactive) interaction.ShowMessage(cancelled.Summary());
        logger->PassthroughException();
        throw;  // not reached: the logger rethrows
    } catch (const EAbortSilent&) {
        logger->PassthroughException();
        throw;  // not reached: the logger rethrows
    } catch (...) {
        logger->PassthroughExceptionAndWarn(title + " failed");
        throw;  // not reached: the logger rethrows
    }
}
