/*
 * Reads and writes the payroll connection parameters and the company key in the
 * backslash-separated settings tree, below an optional base path. The connection load wraps each
 * value in Guarded, so one bad value is logged and the others still load. The company load instead
 * raises on the first invalid number or empty code. Passwords are stored through ProtectPassword
 * and read back through UnprotectPassword. The Log functions write context items, and the
 * unique-path helpers build per-client and per-company nodes from the internal numbers.
 */
#include "common/ConnectionSettings.h"

#include <limits>

#include "common/Exceptions.h"
#include "common/PasswordProtection.h"
#include "common/TextUtils.h"

namespace {

// The port used when none is stored. It matches the initialiser in TVelAPIConnectionParam.
const int kDefaultPort = 9943;

// An empty base path means the root, so no separator is added: "" gives "", and "Tasks\A" gives
// "Tasks\A\".
std::string Prefix(const std::string& basePath) {
    return basePath.empty() ? std::string() : basePath + "\\";
}

// Builds the path of one value below the connection node of basePath.
std::string ConnectionPath(const std::string& basePath, const std::string& name) {
    return VelmoraConnectionNode(basePath) + "\\" + name;
}

std::string CompanyPath(const std::string& basePath, const std::string& name) {
    return Prefix(basePath) + "VelCompany\\" + name;
}

// Runs one step of a load; a failure is logged and the step's field keeps its value.
template <typename Step>
void Guarded(ICommonLogger& logger, Step step) {
    // The catch takes any exception. StopException therefore runs inside the handler, where the
    // exception is still the current one.
    try {
        step();
    } catch (...) {
        logger.StopException();
    }
}

}  // namespace

bool VelCompanyDefsAreEqual(const TVelCompanyDef& a, const TVelCompanyDef& b) {
    // Only the internal numbers are compared; the names and codes may differ and the keys still
    // compare equal.
    return a.ClNbr == b.ClNbr && a.CoNbr == b.CoNbr;
}

bool NullableVelCompanyDefsAreEqual(const TNullableVelCompanyDef& a,
                                    const TNullableVelCompanyDef& b) {
    // Two absent keys are equal, and an absent key never equals a present one. Value is compared
    // only when both keys are present.
    if (!a.HasValue || !b.HasValue) return a.HasValue == b.HasValue;
    return VelCompanyDefsAreEqual(a.Value, b.Value);
}

std::string VelmoraConnectionNode(const std::string& basePath) {
    return Prefix(basePath) + "VelmoraConnection";
}

TVelAPIConnectionParam LoadVelAPIConnectionParam(ICommonLogger& logger, IqzSettings& settings,
                                                 const std::string& basePath) {
    TVelAPIConnectionParam param;
    Guarded(logger, [&] {
        param.APIServerAddress = settings.GetAsString(ConnectionPath(basePath, "APIServerAddress"));
    });
    Guarded(logger, [&] {
        // The default is set before the read, so a read or check that throws leaves 9943, not a
        // partial value. A stored -1 or 3000000000 throws, is logged by Guarded, and also leaves
        // 9943.
        param.APIServerPort = kDefaultPort;
        TVariant port = settings.GetValue(ConnectionPath(basePath, "APIServerPort"),
                                          TVariant(int64_t{kDefaultPort}));
        int64_t number = port.AsInteger();
        if (number < 0 || number > std::numeric_limits<int>::max())
            throw EqzException(Format("Invalid API server port: %d", number));
        param.APIServerPort = static_cast<int>(number);
    });
    Guarded(logger,
            [&] { param.Username = settings.GetAsString(ConnectionPath(basePath, "Username")); });
    Guarded(logger, [&] {
        // Presence is tested by listing the value names, so a plain "Password" that exists but is
        // empty still wins over PasswordHex.
        bool hasPlain = false;
        for (const auto& name : settings.GetValueNames(VelmoraConnectionNode(basePath)))
            if (SameText(name, "Password")) hasPlain = true;
        if (hasPlain)
            param.Password = settings.GetAsString(ConnectionPath(basePath, "Password"));
        else
            param.Password =
                UnprotectPassword(settings.GetAsString(ConnectionPath(basePath, "PasswordHex")));
    });
    Guarded(logger, [&] {
        param.SavePassword = settings.GetAsBoolean(ConnectionPath(basePath, "SavePassword"));
    });
    return param;
}

void SaveVelAPIConnectionParam(const TVelAPIConnectionParam& param, IqzSettings& settings,
                               const std::string& basePath) {
    settings.SetAsString(ConnectionPath(basePath, "APIServerAddress"), param.APIServerAddress);
    settings.SetAsInteger(ConnectionPath(basePath, "APIServerPort"), param.APIServerPort);
    settings.SetAsString(ConnectionPath(basePath, "Username"), param.Username);
    // Load prefers a plain value, so the old one is deleted here; otherwise it would hide the new
    // PasswordHex.
    settings.DeleteValue(ConnectionPath(basePath, "Password"));
    // With SavePassword off, the protected form of the empty text is written, so PasswordHex
    // exists after every save.
    settings.SetAsString(ConnectionPath(basePath, "PasswordHex"),
                         ProtectPassword(param.SavePassword ? param.Password : std::string()));
    settings.SetAsBoolean(ConnectionPath(basePath, "SavePassword"), param.SavePassword);
}

void LogVelAPIConnectionParam(ICommonLogger& logger, const TVelAPIConnectionParam& param) {
    // The items are written in this order, and the password is not among them.
    logger.LogContextItem("API server address", param.APIServerAddress);
    logger.LogContextItem("API server port", std::to_string(param.APIServerPort));
    logger.LogContextItem("Username", param.Username);
    logger.LogContextItem("Save password", param.SavePassword ? "True" : "False");
}

TVelCompanyDef LoadVelCompanyDef(IqzSettings& settings, const std::string& basePath) {
    // The numbers are read as int64 so that values beyond the int32 range can be rejected before
    // narrowing.
    int64_t clNbr = settings.GetAsInteger(CompanyPath(basePath, "CL_NBR"));
    int64_t coNbr = settings.GetAsInteger(CompanyPath(basePath, "CO_NBR"));
    TVelCompanyDef company;
    company.CustomCompanyNumber =
        settings.GetAsString(CompanyPath(basePath, "CUSTOM_COMPANY_NUMBER"));
    company.Name = settings.GetAsString(CompanyPath(basePath, "Name"));
    company.CustomClientNumber =
        settings.GetAsString(CompanyPath(basePath, "CUSTOM_CLIENT_NUMBER"));
    company.ClientName = settings.GetAsString(CompanyPath(basePath, "ClientName"));

    // Numbers beyond 32 bits are rejected rather than truncated into some other company.
    auto valid = [](int64_t n) { return n > 0 && n <= std::numeric_limits<int32_t>::max(); };
    // The number as stored: a text that is no number ("two") reads as 0 and is named as it is.
    auto shown = [&](const char* name, int64_t number) {
        // A stored "-5" parses, so the number from GetAsInteger is shown instead of the text; an
        // empty text also falls back to the number.
        std::string text = Trim(settings.GetAsString(CompanyPath(basePath, name)));
        int64_t parsed = 0;
        return !text.empty() && !TryStrToInt64(text, parsed) ? text : std::to_string(number);
    };
    // The checks run in the order client number, company number, client code, company code, and
    // the first failure raises. A code made only of blanks counts as empty.
    if (!valid(clNbr))
        throw EqzException(Format("Invalid internal client number: %s", shown("CL_NBR", clNbr)));
    if (!valid(coNbr))
        throw EqzException(Format("Invalid internal company number: %s", shown("CO_NBR", coNbr)));
    if (Trim(company.CustomClientNumber).empty()) throw EqzException("Empty client code");
    if (Trim(company.CustomCompanyNumber).empty()) throw EqzException("Empty company code");
    // The numbers are narrowed only after valid() has bounded both to 1..INT32_MAX.
    company.ClNbr = static_cast<int32_t>(clNbr);
    company.CoNbr = static_cast<int32_t>(coNbr);
    return company;
}

void SaveVelCompanyDef(const TVelCompanyDef& company, IqzSettings& settings,
                       const std::string& basePath) {
    // Nothing is checked on save; LoadVelCompanyDef applies its checks when the key is read back.
    settings.SetAsInteger(CompanyPath(basePath, "CL_NBR"), company.ClNbr);
    settings.SetAsInteger(CompanyPath(basePath, "CO_NBR"), company.CoNbr);
    settings.SetAsString(CompanyPath(basePath, "CUSTOM_COMPANY_NUMBER"),
                         company.CustomCompanyNumber);
    settings.SetAsString(CompanyPath(basePath, "Name"), company.Name);
    settings.SetAsString(CompanyPath(basePath, "CUSTOM_CLIENT_NUMBER"), company.CustomClientNumber);
    settings.SetAsString(CompanyPath(basePath, "ClientName"), company.ClientName);
}

std::string ClientUniquePath(const TVelCompanyDef& company) {
    // Keyed by the internal number: ClNbr 12 gives "PerClientSettings\12".
    return "PerClientSettings\\" + std::to_string(company.ClNbr);
}

std::string CompanyUniquePath(const TVelCompanyDef& company) {
    // For example, ClNbr 12 and CoNbr 3 give "PerClientSettings\12\PerCompanySettings\3".
    return ClientUniquePath(company) + "\\PerCompanySettings\\" + std::to_string(company.CoNbr);
}

void LogVelCompanyDef(ICommonLogger& logger, const TVelCompanyDef& company) {
    logger.LogContextItem("Client#", company.CustomClientNumber);
    logger.LogContextItem("Client", company.ClientName);
    logger.LogContextItem("Company#", company.CustomCompanyNumber);
    logger.LogContextItem("Company", company.Name);
    logger.LogContextItem("Internal Client#", std::to_string(company.ClNbr));
    logger.LogContextItem("Internal Company#", std::to_string(company.CoNbr));
}
