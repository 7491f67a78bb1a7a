/*
 * Tests how SMTP settings are saved to and loaded from a TqzSettingsINI store under an optional
 * base path, and how typed port text is turned into a number. The store is built empty for each
 * case, so loads see only what the test wrote.
 */
#include <gtest/gtest.h>

#include "common/SettingsINI.h"
#include "mail/SmtpConfig.h"

namespace {

TEST(SmtpConfig, NeverSavedConfigurationHasDefaults) {
    TqzSettingsINI settings("", "");
    TSmtpConfig config = LoadSmtpConfig(settings, "");
    EXPECT_EQ(config.Port, 25);
    EXPECT_TRUE(config.Server.empty() && config.UserName.empty() && config.Password.empty() &&
                config.AddressFrom.empty() && config.AddressTo.empty());
    EXPECT_FALSE(config.Use);
}

TEST(SmtpConfig, SavedValuesLoadBackAndThePasswordIsStoredProtected) {
    for (const std::string base : {"", "Tasks\\Mail"}) {
        TqzSettingsINI settings("", "");
        // The fields are given in declaration order: server, user name, password, port, From, To,
        // Use.
        TSmtpConfig config{"smtp.example.org", "bureau", "pa$$ wörd", 587, "a@x", "b@y;c@z", true};
        SaveSmtpConfig(config, settings, base);
        // Keys are written as "[base\]SmtpConfig\Name".
        std::string prefix = (base.empty() ? "" : base + "\\") + "SmtpConfig\\";
        std::string stored = settings.GetAsString(prefix + "PasswordHex");
        EXPECT_FALSE(stored.empty());
        // The password is stored under PasswordHex, and the readable text must not appear in it.
        EXPECT_EQ(stored.find("pa$$"), std::string::npos);
        TSmtpConfig loaded = LoadSmtpConfig(settings, base);
        EXPECT_EQ(loaded.Server, config.Server);
        EXPECT_EQ(loaded.UserName, config.UserName);
        EXPECT_EQ(loaded.Password, config.Password);
        EXPECT_EQ(loaded.Port, 587);
        EXPECT_EQ(loaded.AddressFrom, config.AddressFrom);
        EXPECT_EQ(loaded.AddressTo, config.AddressTo);
        EXPECT_TRUE(loaded.Use);
        // Port 0 stored is kept: only a missing value means 25.
        settings.SetAsInteger(prefix + "Port", 0);
        EXPECT_EQ(LoadSmtpConfig(settings, base).Port, 0);
    }
}

TEST(SmtpConfig, EmptyPasswordIsStillWritten) {
    TqzSettingsINI settings("", "");
    SaveSmtpConfig(TSmtpConfig{}, settings, "");
    auto names = settings.GetValueNames("SmtpConfig");
    // The PasswordHex key is written even for an empty password, and it loads back as empty.
    EXPECT_NE(std::find(names.begin(), names.end(), "PasswordHex"), names.end());
    EXPECT_EQ(LoadSmtpConfig(settings, "").Password, "");
}

TEST(SmtpConfig, TypedPortFallsBackTo25) {
    struct Case {
        const char* text;
        int port;
    } cases[] = {{"587", 587}, {" 465 ", 465}, {"abc", 25}, {"", 25},
                 {"0", 25},    {"70000", 25},  {"25x", 25}};
    for (const Case& c : cases) EXPECT_EQ(ParseSmtpPort(c.text), c.port) << c.text;
}

}  // namespace
