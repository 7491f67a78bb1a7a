#pragma once

#include <cstdint>
#include <string>

#include "common/Settings.h"
#include "log/Logger.h"

// Parameters of the payroll server connection.
struct TVelAPIConnectionParam {
    std::string APIServerAddress;
    int APIServerPort = 9943;
    std::string Username;
    std::string Password;  // never logged
    bool SavePassword = false;
};

// The company key: which payroll company the settings and a task belong to.
struct TVelCompanyDef {
    int32_t ClNbr = 0;                // CL_NBR: internal client number
    int32_t CoNbr = 0;                // CO_NBR: internal company number
    std::string CustomCompanyNumber;  // CUSTOM_COMPANY_NUMBER: the code users see
    std::string Name;                 // Name
    std::string CustomClientNumber;   // CUSTOM_CLIENT_NUMBER
    std::string ClientName;           // ClientName
};

// A company key that may be absent.
struct TNullableVelCompanyDef {
    bool HasValue = false;
    TVelCompanyDef Value;  // meaningful only when HasValue
};

// Equal when the internal client and company numbers are.
bool VelCompanyDefsAreEqual(const TVelCompanyDef& a, const TVelCompanyDef& b);
// Equal when both are empty or both hold equal keys.
bool NullableVelCompanyDefsAreEqual(const TNullableVelCompanyDef& a,
                                    const TNullableVelCompanyDef& b);

// Reads prefix + "VelmoraConnection\..." where prefix is basePath plus a backslash (none when
// basePath is empty). Never raises: each value that cannot be read is logged and left empty
// (the port then is 9943). A plain "Password" of an older version wins over "PasswordHex".
TVelAPIConnectionParam LoadVelAPIConnectionParam(ICommonLogger& logger, IqzSettings& settings,
                                                 const std::string& basePath);
// Writes the parameters; the password only in protected form, and only when SavePassword is
// on (otherwise the stored form of the empty text). Removes an old plain "Password" value.
void SaveVelAPIConnectionParam(const TVelAPIConnectionParam& param, IqzSettings& settings,
                               const std::string& basePath);
// Context items for a connection block; the password is never among them.
void LogVelAPIConnectionParam(ICommonLogger& logger, const TVelAPIConnectionParam& param);

// Reads prefix + "VelCompany\..." and raises "Invalid internal client number: %d",
// "Invalid internal company number: %d", "Empty client code" or "Empty company code".
TVelCompanyDef LoadVelCompanyDef(IqzSettings& settings, const std::string& basePath);
void SaveVelCompanyDef(const TVelCompanyDef& company, IqzSettings& settings,
                       const std::string& basePath);

// "PerClientSettings\<ClNbr>" and "PerClientSettings\<ClNbr>\PerCompanySettings\<CoNbr>",
// without a trailing backslash.
std::string ClientUniquePath(const TVelCompanyDef& company);
std::string CompanyUniquePath(const TVelCompanyDef& company);

// Context items "Client#", "Client", "Company#", "Company", "Internal Client#" and
// "Internal Company#", in this order.
void LogVelCompanyDef(ICommonLogger& logger, const TVelCompanyDef& company);

// The settings node of the connection parameters: prefix + "VelmoraConnection".
std::string VelmoraConnectionNode(const std::string& basePath);
