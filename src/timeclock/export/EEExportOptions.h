#pragma once

#include <string>

#include "common/Settings.h"
#include "log/Logger.h"

// Which payroll fields the employee export may write into the time clock service, whether
// blank payroll values may clear its values, and which logins make up the clock number list.
struct TEEExportOptions {
    bool ExportSSN = false;
    bool ExportRates = false;
    bool ExportBranch = false;
    bool ExportDepartment = false;
    bool AllowClearingOfCardNumber1 = false;
    bool AllowClearingOfSupervisor = false;
    bool AllowClearingOfWebPassword = false;
    bool AllowClearingOfWebLogin = false;
    bool UseTimeClockNumber = false;
    bool UseEeAddInfo = false;
    bool UseEeCode = false;

    bool operator==(const TEEExportOptions&) const = default;
};

// The options live under root\EEExportOptions\ (just EEExportOptions\ for an empty root).
// An older layout kept one value AllowClearing for the four clearing permissions; it is read
// when AllowClearingOfCardNumber1 is absent and removed on every save.
TEEExportOptions LoadEEExportOptions(IqzSettings& settings, const std::string& root);
void SaveEEExportOptions(const TEEExportOptions& options, IqzSettings& settings,
                         const std::string& root);

void LogEEExportOptions(ICommonLogger& logger, const TEEExportOptions& options);
// One "Name: True/False\r\n" line per option; the summary of an export task.
std::string DescribeEEExportOptions(const TEEExportOptions& options);

bool AnyClearingAllowed(const TEEExportOptions& options);
