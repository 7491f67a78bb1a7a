#pragma once

#include "common/ConnectionSettings.h"
#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "payroll/EEFilter.h"
#include "payroll/tcimport/TimeClockRec.h"
#include "timeclock/Api12Types.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/SiteCardsDocument.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/import/ImportProblems.h"
#include "timeclock/import/TCImportOptions.h"

// The pay period the cards are fetched for.
struct TTimeClockPeriod {
    TDateTime Begin;
    TDateTime End;
};

// The codes of the employees whose export to payroll is blocked (classic sites).
TStringSet GetBlockedEmployees(ICommonLogger& logger, const TXMLNewDataSet& employees);

// Both conversions count the cards converted on `progress`, if given.

// Classic site cards into import lines: every punch gives its hours or amount line, its
// overtime lines and one amount line per mapped numeric prompt. Cards of filtered, blocked
// and (in a consolidated database) other companies' employees are skipped.
// A card or punch that cannot be converted (a category without E/D code, a number or date
// that does not convert, a missed punch...) adds an error to `problems`, gives no lines and
// the conversion goes on, so that one run finds every problem of the period. A fault outside
// the cards (the site, the translator) stops the conversion; `recs` then holds no lines.
void ConvertClassicToVelTC(ICommonLogger& logger, const TXMLResponseType& siteCards,
                           const TVelCompanyDef& company, TTimeClockRecs& recs, bool consolidated,
                           const TStringSet& blocked, const TTCImportOptions& options,
                           TImportProblems& problems, IProgressIndicator* progress = nullptr);

// TimeWorks Plus time cards into import lines: every normal line gives up to three hours
// lines (regular and two overtimes), an amount line and one amount line per mapped numeric
// variable. Problems as for classic cards; a line dated outside the period is an error, and a
// negative correction that is dropped is a note.
void ConvertGlueToVelTC(ICommonLogger& logger, const TXMLDoc& timeCards,
                        const GetSiteRuleSetApiResult& ruleSet, TTimeClockRecs& recs,
                        const TTimeClockPeriod& period, bool consolidated,
                        const TTCImportOptions& options, const TVelCompanyDef& company,
                        TImportProblems& problems, IProgressIndicator* progress = nullptr);
