#pragma once

#include "common/ConnectionSettings.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/tcimport/TimeClockRec.h"

// Two lines can be summed when they are of the same employee and E/D code, have the same
// labor fields, the same rate (both absent, or closer than 1e-10) and the same pattern of
// present and absent hours and amounts. Names, dates and times are not compared.
bool AreGroupable(const TTimeClockRec& a, const TTimeClockRec& b);

// Sums groupable lines: each line is added to the first earlier kept line it is groupable
// with, else kept with its names cleared and no date or times. The kept lines stay in the
// order of their first appearance. Lines are found through a hash of the fields that must be
// equal, so the work grows with the number of lines, not with its square.
TTimeClockRecs ConsolidateTimeClockRecs(const TTimeClockRecs& recs, ICommonLogger& logger);
// The same, moving the kept lines out of `recs` instead of copying them.
TTimeClockRecs ConsolidateTimeClockRecs(TTimeClockRecs&& recs, ICommonLogger& logger);

// Replaces the rate of every line whose E/D code has an amount override rate in the company's
// client database; other lines keep their rate.
void SetRatesFromEDRateOverride(TTimeClockRecs& recs, IVelAPIConnection& connection,
                                const TVelCompanyDef& company, ICommonLogger& logger);

// The query of the E/D rate overrides.
extern const char* const kEDRateOverrideQuery;
