/*
 * Loads and saves the reporting mail account under a settings key path, and sends one message with
 * it. Prefix builds the path, and loading and saving use the same key names so a saved
 * configuration reads back. The password is stored through ProtectPassword and read back through
 * UnprotectPassword. sendmail builds a client with automatic authentication and sends either a
 * plain message or one with an attachment.
 */
#include "mail/SmtpConfig.h"

#include <algorithm>

#include "common/PasswordProtection.h"
#include "common/TextUtils.h"

namespace {

// For example, "Tasks" gives "Tasks\SmtpConfig\", and an empty base path gives "SmtpConfig\".
std::string Prefix(const std::string& basePath) {
    return (basePath.empty() ? std::string() : basePath + "\\") + "SmtpConfig\\";
}

}  // namespace

int ParseSmtpPort(const std::string& text) {
    int64_t port = 0;
    // Parsed as 64-bit after trimming, so " 587 " gives 587, while "70000" or "99999999999" fails
    // the range check and gives 25 instead of wrapping.
    if (!TryStrToInt64(Trim(text), port) || port < 1 || port > 65535) return 25;
    return static_cast<int>(port);
}

TSmtpConfig LoadSmtpConfig(IqzSettings& settings, const std::string& basePath) {
    const std::string p = Prefix(basePath);
    TSmtpConfig config;
    config.Server = settings.GetAsString(p + "Server");
    config.UserName = settings.GetAsString(p + "UserName");
    config.Password = UnprotectPassword(settings.GetAsString(p + "PasswordHex"));
    // The prefix without its trailing backslash names the key whose value names are listed, for
    // example "Tasks\SmtpConfig".
    std::vector<std::string> names = settings.GetValueNames(p.substr(0, p.size() - 1));
    // Port is looked up by name, in any case, so a missing value reads as 25 rather than as
    // whatever GetAsInteger returns for an absent key.
    bool hasPort = std::any_of(names.begin(), names.end(),
                               [](const std::string& name) { return SameText(name, "Port"); });
    config.Port = hasPort ? static_cast<int>(settings.GetAsInteger(p + "Port")) : 25;
    config.AddressFrom = settings.GetAsString(p + "AddressFrom");
    config.AddressTo = settings.GetAsString(p + "AddressTo");
    config.Use = settings.GetAsBoolean(p + "Use");
    return config;
}

void SaveSmtpConfig(const TSmtpConfig& config, IqzSettings& settings, const std::string& basePath) {
    const std::string p = Prefix(basePath);
    settings.SetAsString(p + "Server", config.Server);
    settings.SetAsString(p + "UserName", config.UserName);
    settings.SetAsString(p + "PasswordHex", ProtectPassword(config.Password));
    settings.SetAsInteger(p + "Port", config.Port);
    settings.SetAsString(p + "AddressFrom", config.AddressFrom);
    settings.SetAsString(p + "AddressTo", config.AddressTo);
    settings.SetAsBoolean(p + "Use", config.Use);
}

void sendmail(const TSmtpConfig& config, const std::string& subject, const std::string& body,
              const std::string& attachmentFileName, const TQzSMTPSecurity& security,
              int timeoutMs) {
    // qzsatAuto picks the mechanism from the server's EHLO reply. The security settings and the
    // timeout are set before sending.
    TQzSMTPClient client(config.Server, qzsatAuto, config.Password, config.UserName, config.Port);
    client.SetSecurity(security);
    client.SetTimeout(timeoutMs);
    // An empty attachment name sends a plain message.
    if (!attachmentFileName.empty())
        client.SendQuickAttach(config.AddressFrom, config.AddressTo, attachmentFileName, body,
                               subject);
    else
        client.SendQuickMessage(config.AddressFrom, config.AddressTo, body, subject);
}
