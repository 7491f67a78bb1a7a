/*
 * Runs the fetch-and-check half of a timeclock import. GetTimeClockRecs reads the rule set once
 * and fetches the period's cards in the form the site's database type needs. It converts them into
 * import lines while collecting problems, then checks for duplicate punches and unknown employees,
 * optionally summarises, and applies E/D rate overrides when chosen. GetTimeClockData wraps it: it
 * logs the problems, refuses on any error, consults the warnings check, and only then builds the
 * import data.
 */
#include "timeclock/import/TimeClockData.h"

#include "common/Exceptions.h"
#include "payroll/tcimport/TimeClockImportRun.h"
#include "timeclock/SwipeClockConnection.h"
#include "timeclock/import/Consolidation.h"
#include "timeclock/import/ImportPreflight.h"

TTimeClockConversion GetTimeClockRecs(const TSwipeClockConnectionParam& param,
                                      const TTCImportOptions& options,
                                      const ICommonLoggerPtr& logger, IVelAPIConnection& payroll,
                                      bool consolidated, const TTimeClockPeriod& period,
                                      const TVelCompanyDef& company,
                                      const TSwipeClockEndpoints& endpoints,
                                      IProgressIndicator* progress) {
    TTimeClockConversion result;
    // The lines are worked on through this reference, so the reassignment at the summarising step
    // also replaces the lines inside result.
    TTimeClockRecs& recs = result.Recs;
    LogTCImportOptions(*logger, options);
    if (options.EEFilter.Kind != 0)
        logger->LogEventFmt("Using employee filter: %s", EEFilterToStr(options));
    TSwipeClockConnection connection(param, logger, endpoints);
    // One read of the rule set tells the site's kind and, for Plus, how to convert its cards.
    GetSiteRuleSetApiResultPtr ruleSet = connection.GetSiteRuleSet();
    TTCDatabaseType type = GlueStatusToDatabaseType(ruleSet->GlueStatus);
    // Classic sites need their employees list to know who is blocked before converting. Plus sites
    // instead convert the unfinalized payroll, using the rule set and the period.
    if (type == tcdbClassic) {
        TXMLNewDataSet employees = connection.GetEmployees();
        TStringSet blocked = GetBlockedEmployees(*logger, employees);
        TXMLResponseType cards = connection.GetSiteCards(period.Begin, period.End);
        ConvertClassicToVelTC(*logger, cards, company, recs, consolidated, blocked, options,
                              result.Problems, progress);
    } else {
        TXMLDocPtr cards = connection.GetUnfinalizedPayroll(period.Begin, period.End);
        ConvertGlueToVelTC(*logger, *cards, *ruleSet, recs, period, consolidated, options, company,
                           result.Problems, progress);
    }
    // Before summarising: the dates and punch times tell the lines apart.
    FindDuplicatePunches(recs, result.Problems);
    // The payroll's employee codes are only fetched when there is a line to check, so an empty
    // period makes no payroll call.
    if (!recs.empty())
        FindUnknownEmployees(recs, GetPayrollEmployeeCodes(payroll, *logger, company),
                             result.Problems);
    // Summarising moves the lines in and replaces them; the E/D rate override runs after it, on
    // the summarised lines.
    if (options.Summarize) recs = ConsolidateTimeClockRecs(std::move(recs), *logger);
    if (options.RateImport == riEDRateOverride)
        SetRatesFromEDRateOverride(recs, payroll, company, *logger);
    return result;
}

// Example: with the summary "1 error, 0 warnings, 0 notes" the text begins "The timeclock import
// was not sent: 1 error, 0 warnings, 0 notes." followed by CRLF and the problem lines from
// ProblemsText.
std::string ImportRefusedText(const TImportProblems& problems) {
    return "The timeclock import was not sent: " + problems.Summary() + ".\r\n" +
           ProblemsText(problems);
}

std::string ImportWarningsQuestion(const TImportProblems& problems) {
    return "The timeclock import has " + problems.Summary() + ":\r\n" + ProblemsText(problems) +
           "\r\nDo you want to send it all the same?";
}

TTimeClockImportData GetTimeClockData(const TSwipeClockConnectionParam& param,
                                      const TTCImportOptions& options,
                                      const ICommonLoggerPtr& logger, IVelAPIConnection& payroll,
                                      bool consolidated, const TTimeClockPeriod& period,
                                      const TVelCompanyDef& company,
                                      const TSwipeClockEndpoints& endpoints,
                                      const TImportWarningsCheck& warningsCheck,
                                      IProgressIndicator* progress) {
    TLogBlockScope block(*logger, "Getting timeclock data");
    TTimeClockImportData data;
    try {
        TTimeClockConversion conversion = GetTimeClockRecs(
            param, options, logger, payroll, consolidated, period, company, endpoints, progress);
        const TImportProblems& problems = conversion.Problems;
        LogImportProblems(*logger, problems);
        // Errors stop the import before the warnings check is consulted. The warnings check is
        // only called when one was given, and a false answer aborts silently.
        if (problems.HasErrors()) throw EImportRefused(problems);
        if (problems.Count(TProblemSeverity::Warning) > 0 && warningsCheck &&
            !warningsCheck(problems))
            throw EAbortSilent();
        // Employee pay rates are used for rate options 2 and 3; options 0 and 1 pass false.
        data = BuildTimeClockImportData(
            conversion.Recs,
            options.RateImport == riEmployeePayRates || options.RateImport == riEDRateOverride,
            options.AutoImportJobCodes, *logger);
        // A run with no problems leaves ProblemSummary empty; accepted warnings or notes are
        // recorded in it.
        if (!problems.Empty()) data.ProblemSummary = problems.Summary();
    } catch (...) {
        // Every failure, including the refusal and the silent abort thrown above, goes through
        // PassthroughException inside the "Getting timeclock data" block.
        logger->PassthroughException();
    }
    return data;
}
