#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEndpoints.h"

// What the import options frame needs from the time clock service.
struct TTCImportOptionsContext {
    TSwipeClockConnectionParam Param;  // the parameters it was read with
    std::string SiteName;
    int DatabaseType = 0;  // 0 classic, 1 TimeWorks Plus
    // Lines identifier=caption: the choices of the numeric and the labor mapping.
    std::vector<std::string> NumericFieldDefinitions;
    std::vector<std::string> LaborFieldDefinitions;
    std::optional<TXMLNewDataSet> Employees;  // the site's employees list
};

// Reads the site's type, name, prompt definitions and employees. Service errors are logged in
// the block "Getting data from TimeWorks" and passed on.
void GetTCImportOptionsContext(
    const TSwipeClockConnectionParam& param, const ICommonLoggerPtr& logger,
    TTCImportOptionsContext& context, IWaitIndicator* wait = nullptr, TDateTime now = Now(),
    const TSwipeClockEndpoints& endpoints = ConfiguredSwipeClockEndpoints());
