/*
 * Implements the check command. It checks, in order, the configuration file, the redirection file
 * and the settings database, then every stored password. The passwords are checked only when the
 * database exists and passes its integrity check. Every finding goes through one TReport, which
 * writes one "ok", "warning" or "error" line per finding and remembers whether any error occurred.
 * That flag becomes the exit status.
 */
#include "app/SettingsCheckCommand.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "app/SettingsExport.h"
#include "common/AppConfig.h"
#include "common/PasswordProtection.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "common/TrustedLocation.h"

namespace {

// Each listed alias must expand in the redirection file, directories and file names being looked
// up separately.
const char* const kDirectoryAliases[] = {"HTMLTemplates", "LogArchives", "Queries",
                                         "SchedulerData"};
const char* const kFileAliases[] = {"Log", "SevenZipDll", "Certificate"};

class TReport {
  public:
    explicit TReport(std::ostream& out) : out_(out) {}
    void Ok(const std::string& text) { Line("ok", text); }
    // Only errors set failed_; warnings do not change the exit status.
    void Error(const std::string& text) {
        Line("error", text);
        failed_ = true;
    }
    void Warning(const std::string& text) { Line("warning", text); }
    bool Failed() const { return failed_; }

  private:
    // Messages may span lines; a report keeps one finding per line.
    void Line(const char* kind, const std::string& text) {
        // "\r\n" is replaced before "\n", so "a\r\nb" becomes "a b" rather than "a  b".
        out_ << kind << ": " << ReplaceAll(ReplaceAll(text, "\r\n", " "), "\n", " ") << "\n";
    }
    std::ostream& out_;
    bool failed_ = false;
};

// The redirection file of velmora-tw-import, which sits beside this tool, refused for the
// same reasons the programs refuse it.
std::string ProgramRedirectionFile() {
    const char* forced = std::getenv("VELMORA_REDIRECTION_FILE");
    // An empty variable is treated like an unset one.
    if (forced != nullptr && forced[0] != '\0') {
        std::string reason = UntrustedLocationReason(forced);
        if (!reason.empty())
            throw EqzException(Format(
                "redirection file <%s> (VELMORA_REDIRECTION_FILE) is not used: %s; the programs "
                "refuse to start",
                forced, reason));
        return forced;
    }
    // Without the variable, the file is derived from the import program that sits in this
    // executable's directory.
    return ModuleRedirectionFileName(
        (std::filesystem::path(ExecutablePath()).parent_path() / "velmora-tw-import").string());
}

void CheckRedirection(TReport& report) {
    std::shared_ptr<TRedirectionFile> redirection;
    std::string fileName;
    try {
        fileName = ProgramRedirectionFile();
        // A failure here, from the lookup or from reading the file, ends the redirection check,
        // because there is no file to test aliases against.
        redirection = TRedirectionFile::CreateFromFile(fileName);
    } catch (const EqzException& e) {
        report.Error(e.Message());
        return;
    }
    bool allExpand = true;
    // Each alias failure is reported and checking continues, so every failing alias gets its own
    // line.
    auto check = [&](const char* alias, bool directory) {
        try {
            directory ? redirection->GetDirectory(alias) : redirection->GetFilename(alias);
        } catch (const EqzException& e) {
            report.Error(Format("redirection file <%s>: %s", fileName, e.Message()));
            allExpand = false;
        }
    };
    for (const char* alias : kDirectoryAliases) check(alias, true);
    for (const char* alias : kFileAliases) check(alias, false);
    if (allExpand) report.Ok(Format("redirection file <%s>: every alias expands", fileName));
}

// The file the programs read their configuration from, judged as they judge it, and its
// values against the table of its keys, as a task run checks them.
void CheckConfiguration(TReport& report) {
    std::string fileName = FindAppConfigFile();
    std::error_code error;
    try {
        // If loading fails, the value checks are skipped, since they would only repeat the
        // failure.
        LoadAppConfig(fileName);
    } catch (const EqzException& e) {
        report.Error(e.Message() + "; the window and task runs refuse to start");
        return;
    }
    bool failed = false;
    for (const TValueFinding& finding : CheckAppConfigFile(fileName)) {
        finding.Error ? report.Error(finding.Text) : report.Warning(finding.Text);
        failed = failed || finding.Error;
    }
    // Warnings alone still allow the ok line.
    if (failed) return;
    // With an error code, is_regular_file returns false instead of throwing, which leads to the
    // "no configuration file" line.
    if (std::filesystem::is_regular_file(fileName, error))
        report.Ok(Format("configuration file <%s> is used", fileName));
    else
        report.Ok(Format("no configuration file (looked for <%s>): the built-in values are used",
                         JoinStrings(AppConfigFileCandidates(), ">, <")));
}

// False when the database cannot be read at all.
bool CheckDatabase(TSettingsToolContext& ctx, TReport& report) {
    std::error_code error;
    // An error while testing existence also counts as "does not exist".
    if (!std::filesystem::exists(ctx.Database->FileName(), error)) {
        report.Error(
            Format("settings database <%s> does not exist: nothing has been stored yet; the window "
                   "starts with empty settings and task runs have no connections",
                   ctx.Database->FileName()));
        return false;
    }
    try {
        ctx.Database->CheckIntegrity(true);
        report.Ok(
            Format("settings database <%s> passes its integrity check", ctx.Database->FileName()));
        return true;
    } catch (const EqzException& e) {
        report.Error(e.Message());
        return false;
    }
}

void CheckPasswords(TSettingsToolContext& ctx, TReport& report) {
    int good = 0, bad = 0;
    for (const TExportedKey& key : CollectSettingsTree(*ctx.Database, ctx.Root, "")) {
        for (const auto& [name, value] : key.Values) {
            // Empty string values are skipped. A PasswordHex of any other type is still counted,
            // and fails just below.
            if (!SameText(name, "PasswordHex") ||
                (value.Type == TRegValueType::String && value.Text.empty()))
                continue;
            std::string shown = key.Path.empty() ? name : key.Path + "\\" + name;
            try {
                if (value.Type != TRegValueType::String)
                    throw EqzException("a stored password is a text value");
                // The one-argument form is the one the ok line describes: reading with the
                // configured pass phrase.
                UnprotectPassword(value.Text);
                ++good;
            } catch (const EqzException& e) {
                report.Error(Format("stored password <%s>: %s", shown, e.Message()));
                ++bad;
            }
        }
    }
    // The ok line appears only when every password read; failures have already been reported one
    // per line.
    if (bad == 0)
        report.Ok(Format("%d stored passwords read with the configured pass phrase", good));
}

int Check(TSettingsToolContext& ctx, const std::vector<std::string>&) {
    TReport report(ctx.Out);
    CheckConfiguration(report);
    CheckRedirection(report);
    if (CheckDatabase(ctx, report)) CheckPasswords(ctx, report);
    // The status is 1 if any error line was written; warnings give 0.
    return report.Failed() ? 1 : 0;
}

}  // namespace

TSettingsToolCommand CheckCommand() {
    return {"check",
            "",
            "check the configuration file, the redirection file, the settings database and every "
            "stored password as the programs would; one line per finding",
            0,
            0,
            Check};
}
