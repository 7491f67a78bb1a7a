/*
 * Finds, checks and loads the per-installation settings file. AppConfigFileCandidates lists the
 * places to look, FindAppConfigFile picks the first regular file among them, and LoadAppConfig
 * lays that file's Name=Value lines over DefaultAppConfig, but only after UntrustedLocationReason
 * accepts the file. ReadLines parses the lines in order, ReadPairs folds them into an upper-cased
 * map, and FindKey matches names against the AppConfigKeys table. CheckAppConfigFile checks the
 * same lines against the table's rules, and CheckAppConfigUsable turns its findings into an
 * exception or warnings. GetAppConfig loads the file once per process, so later edits to the file
 * are not seen.
 */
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
#include "common/Variant.h"

namespace {

const char* const kConfigFileName = "velmora-tw-import.conf";
const char* const kSystemConfigFolder = "/etc/velmora-tw-import";

// Resolves the running executable through the /proc/self/exe link. If that link cannot be read, it
// falls back to the current folder, and to an empty path if even current_path fails, because the
// error_code overload returns an empty path on failure.
std::filesystem::path ProgramFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : exe.parent_path();
}

// The "Name=Value" lines of an INI-like file, names and values trimmed, in file order.
std::vector<std::pair<std::string, std::string>> ReadLines(const std::string& fileName) {
    std::vector<std::pair<std::string, std::string>> lines;
    // A missing or unreadable file makes getline fail at once, so it yields no lines rather than
    // an error.
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        // The first-line flag strips a UTF-8 byte order mark from line one only.
        std::string trimmed = Trim(first ? WithoutUtf8Bom(line) : line);
        // Sections are skipped rather than tracked, so keys from every section share one
        // namespace.
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '[')
            continue;
        // Only the first '=' splits the line, so a value may itself contain '='. For example, "
        // Url = a?b=c " gives the name "Url" and the value "a?b=c". A line without '=' is dropped
        // silently.
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        lines.emplace_back(Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1)));
    }
    return lines;
}

// A linear, case-insensitive search. It returns a pointer into the static key table, which lives
// for the whole process, or null for a name the table lacks.
const TAppConfigKey* FindKey(const std::string& name) {
    for (const TAppConfigKey& key : AppConfigKeys())
        if (SameText(name, key.Name)) return &key;
    return nullptr;
}

// name (upper case) -> value, the last of each name.
std::map<std::string, std::string> ReadPairs(const std::string& fileName) {
    std::map<std::string, std::string> pairs;
    // Duplicate names collapse to the last line: "RunSlots=4" followed by "runslots=8" gives
    // RUNSLOTS -> "8".
    for (const auto& [name, value] : ReadLines(fileName)) pairs[UpperCase(name)] = value;
    return pairs;
}

// A value-initialised rule, used for every free-text key in the table.
constexpr TValueRule kText{};

constexpr TValueRule Whole(int64_t min, int64_t max) {
    return {TValueType::Whole, min, max, ""};
}

bool NamedByEnvironment(const std::string& fileName) {
    const char* overridden = std::getenv("VELMORA_CONFIG_FILE");
    return overridden != nullptr && *overridden != '\0' && fileName == overridden;
}

}  // namespace

const std::vector<TAppConfigKey>& AppConfigKeys() {
    // Built once, on the first call. A name missing from here is reported as unknown by
    // CheckAppConfigFile and ignored by takeNumber. The bounds are computed in 64 bits, e.g. 366LL
    // * 24 * 3600 = 31622400 seconds.
    static const std::vector<TAppConfigKey> keys = {
        {"PasswordPassPhrase", kText},
        {"ArchivePassword", kText},
        {"SupportMailAddress", kText},
        {"TimeClockEmployeeServiceUrl", kText},
        {"TimeClockEmployeeNamespace", kText},
        {"TimeClockApi12Url", kText},
        {"TimeClockApi12Namespace", kText},
        {"TimeClockTimeoutSeconds", Whole(1, 24 * 3600)},
        {"MailClientProgram", kText},
        {"RunSlots", Whole(0, 10000)},
        {"RunSlotWaitSeconds", Whole(1, 366LL * 24 * 3600)},
        {"PayrollImportTimeoutSeconds", Whole(1, 7 * 24 * 3600)},
        // 0: the user log is never rotated.
        {"UserLogMaxBytes", Whole(0, 1LL << 40)},
        {"UserLogFilesKept", Whole(0, 1000)},
        {"ArchivesKept", Whole(0, 1000)},
        {"SettingsLockWaitSeconds", Whole(1, 24 * 3600)},
        {"DigestFrom", {TValueType::TimeOfDay, 0, 0, ""}},
        {"DigestTo", {TValueType::TimeOfDay, 0, 0, ""}},
        {"DigestMailTo", kText},
        {"TaskReportMails", {TValueType::YesNo, 0, 0, ""}},
    };
    return keys;
}

// Only the text fields are set here; the numeric and digest fields keep the initialisers of
// TAppConfig.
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
    // The defaults are copied first, so any key that is absent from the file, or that is rejected
    // below, keeps its built-in value.
    TAppConfig config = DefaultAppConfig();
    // It names the pass phrase of every stored password and the program that gets the mail.
    std::string untrusted = UntrustedLocationReason(fileName);
    // The location is checked before the file is opened, so a file in an untrusted place raises
    // however it parses.
    if (!untrusted.empty())
        throw EqzException(
            Format("The configuration file <%s> is not used: %s", fileName, untrusted));
    auto pairs = ReadPairs(fileName);
    // Copies the raw text with no check, an empty value included: "ArchivePassword=" sets the
    // field to empty rather than keeping the default.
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
    // These two stay text and are checked by whoever reads them.
    take("RunSlots", config.RunSlots);
    take("RunSlotWaitSeconds", config.RunSlotWaitSeconds);
    std::string timeout;
    take("TimeClockTimeoutSeconds", timeout);
    int64_t seconds = 0;
    // Only 1 to 86400 is accepted: "90" sets 90, while "0" or "90000" throws when the key is
    // present. An absent key leaves 1800.
    if (TryStrToInt64(Trim(timeout), seconds) && seconds > 0 && seconds <= 24 * 3600)
        config.TimeClockTimeoutSeconds = static_cast<long>(seconds);
    else if (pairs.count(UpperCase("TimeClockTimeoutSeconds")))
        // A limit other than the one written would hold silently.
        throw EqzException(
            Format("The configuration file <%s>: TimeClockTimeoutSeconds=\"%s\" "
                   "is not a number of seconds from 1 to 86400",
                   fileName, timeout));
    // Unlike the timeout above, a value that fails its key's rule or does not parse is skipped
    // silently and the default stays; CheckAppConfigFile is what reports it. The cast narrows the
    // int64 to the field's own type (long, int or uintmax_t), after the rule has bounded it, e.g.
    // UserLogFilesKept to at most 1000.
    auto takeNumber = [&pairs](const char* name, auto& field) {
        auto found = pairs.find(UpperCase(name));
        int64_t value = 0;
        const TAppConfigKey* key = FindKey(name);
        if (found != pairs.end() && key != nullptr &&
            ValueProblem(key->Rule, found->second).empty() &&
            TryStrToInt64(Trim(found->second), value))
            field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    };
    takeNumber("PayrollImportTimeoutSeconds", config.PayrollImportTimeoutSeconds);
    takeNumber("UserLogMaxBytes", config.UserLogMaxBytes);
    takeNumber("UserLogFilesKept", config.UserLogFilesKept);
    takeNumber("ArchivesKept", config.ArchivesKept);
    takeNumber("SettingsLockWaitSeconds", config.SettingsLockWaitSeconds);
    // Needs a non-empty value that passes the key's rule, so "DigestFrom=" keeps "06:00".
    auto fits = [&pairs](const char* name) {
        auto found = pairs.find(UpperCase(name));
        const TAppConfigKey* key = FindKey(name);
        return found != pairs.end() && !found->second.empty() &&
               ValueProblem(key->Rule, found->second).empty();
    };
    // Here operator[] reads an entry that fits has already found, so it adds nothing to the map.
    if (fits("DigestFrom")) config.DigestFrom = pairs[UpperCase("DigestFrom")];
    if (fits("DigestTo")) config.DigestTo = pairs[UpperCase("DigestTo")];
    take("DigestMailTo", config.DigestMailTo);
    if (fits("TaskReportMails"))
        config.TaskReportMails = TVariant(pairs[UpperCase("TaskReportMails")]).AsBoolean();
    return config;
}

std::vector<std::string> AppConfigFileCandidates() {
    std::vector<std::string> candidates;
    const char* overridden = std::getenv("VELMORA_CONFIG_FILE");
    // A set override replaces the whole search, even when no file exists at that path.
    if (overridden != nullptr && *overridden != '\0') return {overridden};
    // Where the settings database is too, so a job started by cron (which sets no
    // XDG_CONFIG_HOME unless its line does) reads the file the window read.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path user;
    // Only absolute values are used. A relative XDG_CONFIG_HOME falls through to HOME, and if
    // neither is absolute there is no user candidate.
    if (xdg != nullptr && xdg[0] == '/')
        user = xdg;
    else if (home != nullptr && home[0] == '/')
        user = std::filesystem::path(home) / ".config";
    if (!user.empty())
        candidates.push_back((user / "velmora-tw-import" / kConfigFileName).string());
    // The user's file comes before the system one, so it shadows it; the folder beside the program
    // is searched last.
    candidates.push_back((std::filesystem::path(kSystemConfigFolder) / kConfigFileName).string());
    // Never the current folder: a file there could redirect the services and the pass phrase.
    candidates.push_back((ProgramFolder() / kConfigFileName).string());
    return candidates;
}

std::string FindAppConfigFile() {
    std::vector<std::string> candidates = AppConfigFileCandidates();
    for (const std::string& candidate : candidates) {
        std::error_code error;
        // The error_code overload returns false instead of throwing, so a candidate that cannot be
        // inspected is skipped.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    // When none exists, the last candidate is returned. With the override set, that is the
    // override path itself, since it is the only candidate.
    return candidates.back();
}

std::vector<TValueFinding> CheckAppConfigFile(const std::string& fileName) {
    std::vector<TValueFinding> findings;
    std::error_code error;
    // The stages run in order (existence, location, readability, content), and each failing stage
    // returns at once. A missing file is not an error, because the defaults apply, unless the
    // override named it.
    if (!std::filesystem::exists(fileName, error)) {
        if (NamedByEnvironment(fileName))
            findings.push_back(
                {true, Format("The configuration file <%s> named by VELMORA_CONFIG_FILE does "
                              "not exist",
                              fileName)});
        return findings;
    }
    std::string untrusted = UntrustedLocationReason(fileName);
    if (!untrusted.empty()) {
        findings.push_back(
            {true, Format("The configuration file <%s> is not used: %s", fileName, untrusted)});
        return findings;
    }
    // Opening a temporary ifstream tests read access before any line is parsed.
    if (!std::filesystem::is_regular_file(fileName, error) || !std::ifstream(fileName)) {
        findings.push_back({true, Format("The configuration file <%s> cannot be read", fileName)});
        return findings;
    }
    // Every duplicate line is checked on its own, whereas LoadAppConfig keeps only the last of
    // each name.
    for (const auto& [name, value] : ReadLines(fileName)) {
        const TAppConfigKey* key = FindKey(name);
        if (key == nullptr) {
            // An unknown key is only a warning (Error false).
            findings.push_back(
                {false, Format("Unknown key %s in the configuration file <%s> is not read", name,
                               fileName)});
            continue;
        }
        if (value.empty()) continue;  // the default
        std::string problem = ValueProblem(key->Rule, value);
        if (!problem.empty())
            findings.push_back({true, Format("Invalid %s value \"%s\" in %s: it %s", key->Name,
                                             value, fileName, problem)});
    }
    return findings;
}

void CheckAppConfigUsable(const std::function<void(const std::string&)>& warn) {
    std::vector<TValueFinding> findings = CheckAppConfigFile(FindAppConfigFile());
    // All findings are scanned for an error before any warning is sent. If there is an error, the
    // first one throws and warn receives nothing; otherwise every finding goes to warn.
    for (const TValueFinding& finding : findings)
        if (finding.Error) throw EqzException(finding.Text);
    if (warn)
        for (const TValueFinding& finding : findings) warn("Warning: " + finding.Text);
}

const TAppConfig& GetAppConfig() {
    // Initialised on the first call and never reloaded. If LoadAppConfig throws, the static stays
    // uninitialised and the next call tries again.
    static const TAppConfig config = LoadAppConfig(FindAppConfigFile());
    return config;
}
