#pragma once

#include <string>

#include "common/Settings.h"
#include "mail/SmtpClient.h"

// The mail account with which task runs report.
struct TSmtpConfig {
    std::string Server;
    std::string UserName;  // empty: no authentication
    std::string Password;
    int Port = 25;
    std::string AddressFrom;
    std::string AddressTo;  // separated by ";"
    bool Use = false;       // "Send email when error happens"
};

// The port an operator typed: the number, or 25 when the text is not a port number (1-65535).
int ParseSmtpPort(const std::string& text);

// Keys under base path (plus "\" when not empty) and "SmtpConfig\": Server, UserName,
// PasswordHex (the protected password), Port, AddressFrom, AddressTo, Use. A missing Port
// reads as 25. A stored password that cannot be turned back raises.
TSmtpConfig LoadSmtpConfig(IqzSettings& settings, const std::string& basePath);
void SaveSmtpConfig(const TSmtpConfig& config, IqzSettings& settings, const std::string& basePath);

// Sends one message with the configuration: automatic authentication, the file attached when
// attachmentFileName is not empty. security: the extra trusted CA and TLS mode; timeoutMs:
// the socket timeout. Errors pass to the caller.
void sendmail(const TSmtpConfig& config, const std::string& subject, const std::string& body,
              const std::string& attachmentFileName, const TQzSMTPSecurity& security = {},
              int timeoutMs = 60000);
