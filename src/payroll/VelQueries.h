#pragma once

#include <string>

#include "common/ConnectionSettings.h"
#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"

// The path of a stored query file in the connection's query directory.
std::string VelQueryPath(const IVelAPIConnection& connection, const std::string& fileName);

// Runs a stored query for one client: opens the client's database, then runs the file with the
// parameter CL_NBR. The title names the log block and shows on the wait indicator meanwhile.
TDataSetPtr ExecClQuery(IVelAPIConnection& connection, ICommonLogger& logger, IWaitIndicator& wait,
                        int32_t clNbr, const std::string& title, const std::string& fileName);

// The same for one company: the company key as context items, the parameter CO_NBR.
TDataSetPtr ExecCoQuery(IVelAPIConnection& connection, ICommonLogger& logger, IWaitIndicator& wait,
                        const TVelCompanyDef& company, const std::string& title,
                        const std::string& fileName);

// A wait indicator that shows nothing.
IWaitIndicator& NoWaitIndicator();
