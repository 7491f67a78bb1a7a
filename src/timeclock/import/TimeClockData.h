#pragma once

#include <functional>

#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelTypes.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEndpoints.h"
#include "timeclock/import/CardConversion.h"
#include "timeclock/import/ImportProblems.h"
#include "timeclock/import/TCImportOptions.h"

// The lines an import would send, and every problem found on the way.
struct TTimeClockConversion {
    TTimeClockRecs Recs;
    TImportProblems Problems;
};

// Asked, when the lines have warnings but no errors, whether to send them all the same; false
// stops the import with the silent abort. None: go on (the warnings are logged).
using TImportWarningsCheck = std::function<bool(const TImportProblems&)>;

// The front half of a timeclock import: fetches the period's cards from the site in the form
// its database type needs, converts them under the options, checks them against the payroll
// company's employees and for punches held twice, summarises and applies E/D rate overrides
// when chosen. Every problem is listed in one log block; with any error nothing is returned
// (the error names them all); with warnings the check decides. Any other failure passes on.
// The cards converted are counted on `progress`, if given.
TTimeClockImportData GetTimeClockData(
    const TSwipeClockConnectionParam& param, const TTCImportOptions& options,
    const ICommonLoggerPtr& logger, IVelAPIConnection& payroll, bool consolidated,
    const TTimeClockPeriod& period, const TVelCompanyDef& company,
    const TSwipeClockEndpoints& endpoints = ConfiguredSwipeClockEndpoints(),
    const TImportWarningsCheck& warningsCheck = nullptr, IProgressIndicator* progress = nullptr);

// The same conversion and checks up to the import lines (no file text, nothing refused): what
// the preview shows.
TTimeClockConversion GetTimeClockRecs(const TSwipeClockConnectionParam& param,
                                      const TTCImportOptions& options,
                                      const ICommonLoggerPtr& logger, IVelAPIConnection& payroll,
                                      bool consolidated, const TTimeClockPeriod& period,
                                      const TVelCompanyDef& company,
                                      const TSwipeClockEndpoints& endpoints,
                                      IProgressIndicator* progress = nullptr);

// The error that refuses an import with errors: the counts, then one line per problem.
std::string ImportRefusedText(const TImportProblems& problems);

// The refusal itself: nothing was sent. Its message is ImportRefusedText; Summary gives the
// counts alone ("3 errors, 1 warning, 0 notes") for a report that has no room for the list.
class EImportRefused : public EqzException {
  public:
    explicit EImportRefused(const TImportProblems& problems)
        : EqzException(ImportRefusedText(problems)), summary_(problems.Summary()) {}
    const std::string& Summary() const { return summary_; }

  private:
    std::string summary_;
};
// The question asked before an import with warnings is sent.
std::string ImportWarningsQuestion(const TImportProblems& problems);
