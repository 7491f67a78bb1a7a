#pragma once

#include "common/ConnectionSettings.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelTypes.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEndpoints.h"
#include "timeclock/import/CardConversion.h"
#include "timeclock/import/TCImportOptions.h"

// The front half of a timeclock import: fetches the period's cards from the site in the form
// its database type needs, converts them under the options, summarises and applies E/D rate
// overrides when chosen, and returns the import file with its flags. Any failure passes on
// and nothing is returned.
TTimeClockImportData GetTimeClockData(
    const TSwipeClockConnectionParam& param, const TTCImportOptions& options,
    const ICommonLoggerPtr& logger, IVelAPIConnection& payroll, bool consolidated,
    const TTimeClockPeriod& period, const TVelCompanyDef& company,
    const TSwipeClockEndpoints& endpoints = ConfiguredSwipeClockEndpoints());

// The same conversion up to the import lines (no file text).
TTimeClockRecs GetTimeClockRecs(const TSwipeClockConnectionParam& param,
                                const TTCImportOptions& options, const ICommonLoggerPtr& logger,
                                IVelAPIConnection& payroll, bool consolidated,
                                const TTimeClockPeriod& period, const TVelCompanyDef& company,
                                const TSwipeClockEndpoints& endpoints);
