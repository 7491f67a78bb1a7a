#include "timeclock/import/TimeClockData.h"

#include "payroll/tcimport/TimeClockImportRun.h"
#include "timeclock/SwipeClockConnection.h"
#include "timeclock/import/Consolidation.h"

TTimeClockRecs GetTimeClockRecs(const TSwipeClockConnectionParam& param,
                                const TTCImportOptions& options, const ICommonLoggerPtr& logger,
                                IVelAPIConnection& payroll, bool consolidated,
                                const TTimeClockPeriod& period, const TVelCompanyDef& company,
                                const TSwipeClockEndpoints& endpoints) {
    TTimeClockRecs recs;
    LogTCImportOptions(*logger, options);
    if (options.EEFilter.Kind != 0)
        logger->LogEventFmt("Using employee filter: %s", EEFilterToStr(options));
    TSwipeClockConnection connection(param, logger, endpoints);
    TTCDatabaseType type = GlueStatusToDatabaseType(connection.GetSiteRuleSet()->GlueStatus);
    if (type == tcdbClassic) {
        TXMLNewDataSet employees = connection.GetEmployees();
        TStringSet blocked = GetBlockedEmployees(*logger, employees);
        TXMLResponseType cards = connection.GetSiteCards(period.Begin, period.End);
        ConvertClassicToVelTC(*logger, cards, company, recs, consolidated, blocked, options);
    } else {
        GetSiteRuleSetApiResultPtr ruleSet = connection.GetSiteRuleSet();
        TXMLDocPtr cards = connection.GetUnfinalizedPayroll(period.Begin, period.End);
        ConvertGlueToVelTC(*logger, *cards, *ruleSet, recs, period, consolidated, options, company);
    }
    if (options.Summarize) recs = ConsolidateTimeClockRecs(std::move(recs), *logger);
    if (options.RateImport == riEDRateOverride)
        SetRatesFromEDRateOverride(recs, payroll, company, *logger);
    return recs;
}

TTimeClockImportData GetTimeClockData(const TSwipeClockConnectionParam& param,
                                      const TTCImportOptions& options,
                                      const ICommonLoggerPtr& logger, IVelAPIConnection& payroll,
                                      bool consolidated, const TTimeClockPeriod& period,
                                      const TVelCompanyDef& company,
                                      const TSwipeClockEndpoints& endpoints) {
    TLogBlockScope block(*logger, "Getting timeclock data");
    TTimeClockImportData data;
    try {
        TTimeClockRecs recs = GetTimeClockRecs(param, options, logger, payroll, consolidated,
                                               period, company, endpoints);
        data = BuildTimeClockImportData(
            recs,
            options.RateImport == riEmployeePayRates || options.RateImport == riEDRateOverride,
            options.AutoImportJobCodes, *logger);
    } catch (...) {
        logger->PassthroughException();
    }
    return data;
}
