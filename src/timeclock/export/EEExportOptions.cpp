/*
 * Loads, saves, logs and summarizes the employee export switches, which are kept as booleans under
 * one settings node. Load and Save build their value paths with the same NodePath rule, so both
 * must be given the same root. On load, when the per-field clearing values are absent, the single
 * AllowClearing value stands in for all four. Save always writes the per-field values, so every
 * load after a save takes the per-field branch.
 */
#include "timeclock/export/EEExportOptions.h"

#include <algorithm>

#include "common/TextUtils.h"

namespace {

std::string NodePath(const std::string& root) {
    return root.empty() ? std::string("EEExportOptions\\") : root + "\\EEExportOptions\\";
}

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

// Matched with SameText rather than ==, against the value names the settings report for the node.
bool HasValueName(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& item) { return SameText(item, name); });
}

}  // namespace

TEEExportOptions LoadEEExportOptions(IqzSettings& settings, const std::string& root) {
    const std::string node = NodePath(root);
    // Each value is read with a default of false, so a switch that was never saved loads as off.
    auto read = [&](const char* name) { return settings.GetValue(node + name, false).AsBoolean(); };

    TEEExportOptions options;
    options.ExportSSN = read("ExportSSN");
    options.ExportRates = read("ExportRates");
    options.ExportBranch = read("ExportBranch");
    options.ExportDepartment = read("ExportDepartment");
    options.UseTimeClockNumber = read("UseTimeClockNumber");
    options.UseEeAddInfo = read("UseEeAddInfo");
    options.UseEeCode = read("UseEeCode");

    const std::string nodeName = node.substr(0, node.size() - 1);
    // Only the presence of AllowClearingOfCardNumber1 decides which layout is read. If it exists
    // but another per-field value is missing, that other permission loads as false, not from
    // AllowClearing.
    if (!HasValueName(settings.GetValueNames(nodeName), "AllowClearingOfCardNumber1")) {
        const bool legacy = read("AllowClearing");
        options.AllowClearingOfCardNumber1 = legacy;
        options.AllowClearingOfSupervisor = legacy;
        options.AllowClearingOfWebPassword = legacy;
        options.AllowClearingOfWebLogin = legacy;
    } else {
        options.AllowClearingOfCardNumber1 = read("AllowClearingOfCardNumber1");
        options.AllowClearingOfSupervisor = read("AllowClearingOfSupervisor");
        options.AllowClearingOfWebPassword = read("AllowClearingOfWebPassword");
        options.AllowClearingOfWebLogin = read("AllowClearingOfWebLogin");
    }
    return options;
}

void SaveEEExportOptions(const TEEExportOptions& options, IqzSettings& settings,
                         const std::string& root) {
    const std::string node = NodePath(root);
    auto write = [&](const char* name, bool value) { settings.SetAsBoolean(node + name, value); };
    write("ExportSSN", options.ExportSSN);
    write("ExportRates", options.ExportRates);
    write("ExportBranch", options.ExportBranch);
    write("ExportDepartment", options.ExportDepartment);
    write("UseEeCode", options.UseEeCode);
    write("UseEeAddInfo", options.UseEeAddInfo);
    write("UseTimeClockNumber", options.UseTimeClockNumber);
    write("AllowClearingOfCardNumber1", options.AllowClearingOfCardNumber1);
    write("AllowClearingOfSupervisor", options.AllowClearingOfSupervisor);
    write("AllowClearingOfWebPassword", options.AllowClearingOfWebPassword);
    write("AllowClearingOfWebLogin", options.AllowClearingOfWebLogin);
    // The per-field values were just written, so a later load never reads AllowClearing again;
    // deleting it only removes the stale value.
    settings.DeleteValue(node + "AllowClearing");
}

// Captions name each switch for the log, and BoolText renders each value as "True" or "False". The
// clearing permissions come before the login switches here, while DescribeEEExportOptions lists
// them after.
void LogEEExportOptions(ICommonLogger& logger, const TEEExportOptions& options) {
    logger.LogContextItem("Export SSN", BoolText(options.ExportSSN));
    logger.LogContextItem("Export rates", BoolText(options.ExportRates));
    logger.LogContextItem("Export branch", BoolText(options.ExportBranch));
    logger.LogContextItem("Export department", BoolText(options.ExportDepartment));
    logger.LogContextItem("Allow clearing of card number 1",
                          BoolText(options.AllowClearingOfCardNumber1));
    logger.LogContextItem("Allow clearing of supervisor",
                          BoolText(options.AllowClearingOfSupervisor));
    logger.LogContextItem("Allow clearing of web password",
                          BoolText(options.AllowClearingOfWebPassword));
    logger.LogContextItem("Allow clearing of web login ID",
                          BoolText(options.AllowClearingOfWebLogin));
    logger.LogContextItem("Use Employee Number as a Login", BoolText(options.UseEeCode));
    logger.LogContextItem("Use Employee Additional Info fields as a Login",
                          BoolText(options.UseEeAddInfo));
    logger.LogContextItem("Use Employee Time Clock Number as a Login",
                          BoolText(options.UseTimeClockNumber));
}

std::string DescribeEEExportOptions(const TEEExportOptions& options) {
    // Caption and value pairs in the order the summary shows them; adding a switch to the struct
    // needs a line here as well as in Load, Save and LogEEExportOptions.
    const std::pair<const char*, bool> lines[] = {
        {"Export SSN: ", options.ExportSSN},
        {"Export rates: ", options.ExportRates},
        {"Export branch: ", options.ExportBranch},
        {"Export department: ", options.ExportDepartment},
        {"Use Employee Number as a Login: ", options.UseEeCode},
        {"Use Employee Additional Info fields as a Login: ", options.UseEeAddInfo},
        {"Use Employee Time Clock Number as a Login: ", options.UseTimeClockNumber},
        {"Allow clearing of card number 1: ", options.AllowClearingOfCardNumber1},
        {"Allow clearing of supervisor: ", options.AllowClearingOfSupervisor},
        {"Allow clearing of web password: ", options.AllowClearingOfWebPassword},
        {"Allow clearing of web login ID: ", options.AllowClearingOfWebLogin},
    };
    std::string text;
    // Every line, the last included, ends with "\r\n".
    for (const auto& [caption, value] : lines)
        text += std::string(caption) + BoolText(value) + "\r\n";
    return text;
}

// Only the four clearing permissions count; the export and login switches have no effect on the
// result.
bool AnyClearingAllowed(const TEEExportOptions& options) {
    return options.AllowClearingOfCardNumber1 || options.AllowClearingOfSupervisor ||
           options.AllowClearingOfWebPassword || options.AllowClearingOfWebLogin;
}
