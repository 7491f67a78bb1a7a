#pragma once

#include <string>

#include "common/Settings.h"
#include "mail/SmtpClient.h"
#include "scheduler/ScheduledTask.h"

// How task reports are mailed: the mail settings are read from Settings (under BasePath) at
// the moment of sending.
struct TTaskMailer {
    IqzSettingsPtr Settings;
    std::string BasePath;
    TQzSMTPSecurity Security;  // the extra trusted CA (the Certificate file), TLS mode
    int TimeoutMs = 30000;
};

// The mailer of this installation: the given (application) settings and, when the
// Certificate file exists, that file as an extra trusted CA.
TTaskMailer DefaultTaskMailer(IqzSettingsPtr appSettings);

// Mails subject and body when force is set or the mail settings say so; override, when not
// empty, replaces the recipient. Never raises: a report is best effort. Returns why the mail
// could not be sent (the server's reply, credentials masked), empty when it was sent or not
// asked for; the caller logs it where it can.
std::string SendErrorNotificationEmail(const TTaskMailer& mailer, const std::string& subject,
                                       const std::string& body, const std::string& overrideEmail,
                                       bool force) noexcept;

// The report of one run: names the task, the outcome word and the company; then notes (what
// the reader must know whatever the log says: an interrupted previous run, logs that could
// not be packed, a stopped run) when there are any; then logText or, when it is empty, where
// to find the log. Returns what SendErrorNotificationEmail returns.
std::string SendTaskProblemNotificationEmail(const TTaskMailer& mailer, const IScheduledTask& task,
                                             const std::string& resultWord,
                                             const std::string& overrideEmail, bool force,
                                             const std::string& logText,
                                             const std::string& notes = std::string()) noexcept;

// The trimmed OverrideEmail of the task's parameters when useOverride is set, else empty.
std::string GetOverrideEmail(IScheduledTask& task, bool useOverride);
