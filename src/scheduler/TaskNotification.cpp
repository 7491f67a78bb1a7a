/*
 * Mails task reports without letting mail failures escape to the run. DefaultTaskMailer fills a
 * TTaskMailer from the application settings and an optional CA file.
 * SendTaskProblemNotificationEmail formats the report of one run and hands it to
 * SendErrorNotificationEmail. That function loads the SMTP settings at send time, sends the mail,
 * and turns any exception into a returned message with the credentials masked. GetOverrideEmail
 * supplies the recipient that replaces the configured one.
 */
#include "scheduler/TaskNotification.h"

#include <filesystem>
#include <utility>

#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "mail/MimeText.h"
#include "mail/SmtpConfig.h"
#include "scheduler/TaskRunner.h"

namespace {

// A server may echo what it was sent; the password, plain or in the forms AUTH sends it, never
// reaches a log.
std::string MaskCredentials(std::string text, const std::string& user,
                            const std::string& password) {
    // With no password there is nothing to mask.
    if (password.empty()) return text;
    // The first form is the base64 of user, NUL, user, NUL, password as AUTH PLAIN sends it; the
    // second is the base64 of the password alone; the third is the password as typed.
    for (const std::string& secret :
         {QzMimeBase64EncodeStringNoCRLF(user + '\0' + user + '\0' + password),
          QzMimeBase64EncodeStringNoCRLF(password), password})
        text = ReplaceAll(text, secret, "****");
    return text;
}

}  // namespace

TTaskMailer DefaultTaskMailer(IqzSettingsPtr appSettings) {
    TTaskMailer mailer;
    mailer.Settings = std::move(appSettings);
    try {
        // A missing Certificate entry may raise here; the catch below then leaves the mailer with
        // no extra CA.
        std::string certificate = Redirection()->GetFilename("Certificate");
        std::error_code ec;
        // An empty name, a missing file or anything other than a regular file is ignored, and ec
        // keeps the filesystem check from raising.
        if (!certificate.empty() && std::filesystem::is_regular_file(certificate, ec))
            mailer.Security.ExtraCaFile = certificate;
    } catch (...) {
        // No redirection entry: the system's CAs alone.
    }
    return mailer;
}

std::string SendErrorNotificationEmail(const TTaskMailer& mailer, const std::string& subject,
                                       const std::string& body, const std::string& overrideEmail,
                                       bool force) noexcept {
    TSmtpConfig config;
    // config is declared outside the try so that the catch can mask its user name and password. If
    // loading failed, both are still empty and nothing is masked.
    try {
        if (!mailer.Settings) return {};
        config = LoadSmtpConfig(*mailer.Settings, mailer.BasePath);
        if (!overrideEmail.empty()) config.AddressTo = overrideEmail;
        // The override is applied before the Use check, so a forced mail goes to the override
        // address even when mailing is switched off.
        if (!force && !config.Use) return {};
        const std::string& title = AppConstants().Title;
        sendmail(config, Format("%s - %s", title, subject),
                 Format("This message was automatically sent by %s.\r\n%s", title, body), "",
                 mailer.Security, mailer.TimeoutMs);
        return {};
    } catch (...) {
        // The run's result stays as it is; the caller logs why the report was lost.
        try {
            // Reading or masking the message can itself raise, so a second catch falls back to a
            // fixed text and keeps the noexcept promise.
            return MaskCredentials(CurrentExceptionMessage(), config.UserName, config.Password);
        } catch (...) {
            return "Unknown error";
        }
    }
}

std::string SendTaskProblemNotificationEmail(const TTaskMailer& mailer, const IScheduledTask& task,
                                             const std::string& resultWord,
                                             const std::string& overrideEmail, bool force,
                                             const std::string& logText,
                                             const std::string& notes) noexcept {
    try {
        std::string name = task.UserFriendlyName();
        TVelCompanyDef company = task.Company();
        // Gives, for example, "<name> task FAILED. Client: <client number> (<client name>),
        // company: <company number> (<company name>)."
        std::string body = Format("%s task %s. Client: %s (%s), company: %s (%s).", name,
                                  resultWord, company.CustomClientNumber, company.ClientName,
                                  company.CustomCompanyNumber, company.Name);
        body += "\r\n\r\n";
        // Notes come before the log, so they are read however long the log is.
        if (!notes.empty()) body += notes + "\r\n\r\n";
        if (!logText.empty())
            body += logText;
        else
            body +=
                "The details are available in the task's log. To access it, go to the Scheduled "
                "Tasks-Tasks tab, select the task, then select a record in the Results grid with "
                "appropriate timestamp and use \"Show log\" button. Alternatively, the grid on the "
                "Scheduled Tasks-All Results tab can be used in a similar way.";
        std::string subject = Format("%s task %s (Cl# %s, Co# %s)", name, resultWord,
                                     company.CustomClientNumber, company.CustomCompanyNumber);
        // Any raise from the task's accessors or from formatting is caught below, so this function
        // also keeps its noexcept promise.
        return SendErrorNotificationEmail(mailer, subject, body, overrideEmail, force);
    } catch (...) {
        return "Unknown error";
    }
}

std::string GetOverrideEmail(IScheduledTask& task, bool useOverride) {
    if (!useOverride) return {};
    // Unlike the mail functions, this one is not noexcept, so a failure to read the parameter
    // reaches the caller.
    return Trim(task.ParamSettings()->GetAsString("OverrideEmail"));
}
