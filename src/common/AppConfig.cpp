#include "common/AppConfig.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <type_traits>
#include <vector>

#include "AppConfigDefaults.h"
#include "common/Exceptions.h"
#include "common/TextBom.h"
#include "common/TextUtils.h"
#include "common/TrustedLocation.h"

namespace {

const char* const kConfigFileName = "velmora-tw-import.conf";
const char* const kSystemConfigFolder = "/etc/velmora-tw-import";

std::filesystem::path ProgramFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : exe.parent_path();
}

// name (upper case) -> value, from the lines of an INI-like file.
std::map<std::string, std::string> ReadPairs(const std::string& fileName) {
    std::map<std::string, std::string> pairs;
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        std::string trimmed = Trim(first ? WithoutUtf8Bom(line) : line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '[')
            continue;
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        pairs[UpperCase(Trim(trimmed.substr(0, equals)))] = Trim(trimmed.substr(equals + 1));
    }
    return pairs;
}

}  // namespace

TAppConfig DefaultAppConfig() {
    TAppConfig config;
    config.PasswordPassPhrase = VELMORA_PASSWORD_PASS_PHRASE;
    config.ArchivePassword = VELMORA_ARCHIVE_PASSWORD;
    config.SupportMailAddress = VELMORA_SUPPORT_EMAIL;
    config.TimeClockEmployeeServiceUrl = VELMORA_TIMECLOCK_EMPLOYEE_URL;
    config.TimeClockEmployeeNamespace = VELMORA_TIMECLOCK_EMPLOYEE_NAMESPACE;
    config.TimeClockApi12Url = VELMORA_TIMECLOCK_API12_URL;
    config.TimeClockApi12Namespace = VELMORA_TIMECLOCK_API12_NAMESPACE;
    config.MailClientProgram = "xdg-email";
    return config;
}

TAppConfig LoadAppConfig(const std::string& fileName) {
    TAppConfig config = DefaultAppConfig();
    // It names the pass phrase of every stored password and the program that gets the mail.
    std::string untrusted = UntrustedLocationReason(fileName);
    if (!untrusted.empty())
        throw EqzException(
            Format("The configuration file <%s> is not used: %s", fileName, untrusted));
    auto pairs = ReadPairs(fileName);
    auto take = [&pairs](const char* name, std::string& field) {
        auto found = pairs.find(UpperCase(name));
        if (found != pairs.end()) field = found->second;
    };
    take("PasswordPassPhrase", config.PasswordPassPhrase);
    take("ArchivePassword", config.ArchivePassword);
    take("SupportMailAddress", config.SupportMailAddress);
    take("TimeClockEmployeeServiceUrl", config.TimeClockEmployeeServiceUrl);
    take("TimeClockEmployeeNamespace", config.TimeClockEmployeeNamespace);
    take("TimeClockApi12Url", config.TimeClockApi12Url);
    take("TimeClockApi12Namespace", config.TimeClockApi12Namespace);
    take("MailClientProgram", config.MailClientProgram);
    take("RunSlots", config.RunSlots);
    take("RunSlotWaitSeconds", config.RunSlotWaitSeconds);
    std::string timeout;
    take("TimeClockTimeoutSeconds", timeout);
    int64_t seconds = 0;
    if (TryStrToInt64(Trim(timeout), seconds) && seconds > 0 && seconds <= 24 * 3600)
        config.TimeClockTimeoutSeconds = static_cast<long>(seconds);
    else if (pairs.count(UpperCase("TimeClockTimeoutSeconds")))
        // A limit other than the one written would hold silently.
        throw EqzException(
            Format("The configuration file <%s>: TimeClockTimeoutSeconds=\"%s\" "
                   "is not a number of seconds from 1 to 86400",
                   fileName, timeout));
    std::string importTimeout;
    take("PayrollImportTimeoutSeconds", importTimeout);
    if (TryStrToInt64(Trim(importTimeout), seconds) && seconds > 0)
        config.PayrollImportTimeoutSeconds = static_cast<long>(seconds);
    std::string lockWait;
    take("SettingsLockWaitSeconds", lockWait);
    if (TryStrToInt64(Trim(lockWait), seconds) && seconds > 0 && seconds <= 24 * 3600)
        config.SettingsLockWaitSeconds = static_cast<long>(seconds);
    auto takeNumber = [&pairs](const char* name, auto& field) {
        auto found = pairs.find(UpperCase(name));
        int64_t value = 0;
        if (found != pairs.end() && TryStrToInt64(found->second, value) && value >= 0)
            field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    };
    takeNumber("UserLogMaxBytes", config.UserLogMaxBytes);
    takeNumber("UserLogFilesKept", config.UserLogFilesKept);
    takeNumber("ArchivesKept", config.ArchivesKept);
    return config;
}

std::vector<std::string> AppConfigFileCandidates() {
    std::vector<std::string> candidates;
    const char* overridden = std::getenv("VELMORA_CONFIG_FILE");
    if (overridden != nullptr && *overridden != '\0') return {overridden};
    // Where the settings database is too, so a job started by cron (which sets no
    // XDG_CONFIG_HOME unless its line does) reads the file the window read.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path user;
    if (xdg != nullptr && xdg[0] == '/')
        user = xdg;
    else if (home != nullptr && home[0] == '/')
        user = std::filesystem::path(home) / ".config";
    if (!user.empty())
        candidates.push_back((user / "velmora-tw-import" / kConfigFileName).string());
    candidates.push_back((std::filesystem::path(kSystemConfigFolder) / kConfigFileName).string());
    // Never the current folder: a file there could redirect the services and the pass phrase.
    candidates.push_back((ProgramFolder() / kConfigFileName).string());
    return candidates;
}

std::string FindAppConfigFile() {
    std::vector<std::string> candidates = AppConfigFileCandidates();
    for (const std::string& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return candidates.back();
}

const TAppConfig& GetAppConfig() {
    static const TAppConfig config = LoadAppConfig(FindAppConfigFile());
    return config;
}
