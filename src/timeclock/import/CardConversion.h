#pragma once

#include "common/ConnectionSettings.h"
#include "log/Logger.h"
#include "payroll/EEFilter.h"
#include "payroll/tcimport/TimeClockRec.h"
#include "timeclock/Api12Types.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/SiteCardsDocument.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/import/TCImportOptions.h"

// The pay period the cards are fetched for.
struct TTimeClockPeriod {
    TDateTime Begin;
    TDateTime End;
};

// The codes of the employees whose export to payroll is blocked (classic sites).
TStringSet GetBlockedEmployees(ICommonLogger& logger, const TXMLNewDataSet& employees);

// Classic site cards into import lines: every punch gives its hours or amount line, its
// overtime lines and one amount line per mapped numeric prompt. Cards of filtered, blocked
// and (in a consolidated database) other companies' employees are skipped. Any failure stops
// the whole conversion; `recs` then holds no lines.
void ConvertClassicToVelTC(ICommonLogger& logger, const TXMLResponseType& siteCards,
                           const TVelCompanyDef& company, TTimeClockRecs& recs, bool consolidated,
                           const TStringSet& blocked, const TTCImportOptions& options);

// TimeWorks Plus time cards into import lines: every normal line gives up to three hours
// lines (regular and two overtimes), an amount line and one amount line per mapped numeric
// variable.
void ConvertGlueToVelTC(ICommonLogger& logger, const TXMLDoc& timeCards,
                        const GetSiteRuleSetApiResult& ruleSet, TTimeClockRecs& recs,
                        const TTimeClockPeriod& period, bool consolidated,
                        const TTCImportOptions& options, const TVelCompanyDef& company);
