#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "common/SettingsINI.h"
#include "timeclock/export/EEExportOptions.h"

namespace {

TEST(EEExportOptionsTest, SaveAndLoadRoundTripUnderBothRoots) {
    TEEExportOptions options;
    options.ExportRates = true;
    options.AllowClearingOfSupervisor = true;
    options.UseEeCode = true;
    // A nested per-company root and the empty top-level root.
    for (const std::string root : {"PerClientSettings\\12\\PerCompanySettings\\7", ""}) {
        TqzSettingsINI settings("", "");
        SaveEEExportOptions(options, settings, root);
        EXPECT_EQ(LoadEEExportOptions(settings, root), options) << root;
        // An empty root gives "EEExportOptions\"; otherwise the node is root followed by
        // "\EEExportOptions\".
        const std::string node = root.empty() ? "EEExportOptions\\" : root + "\\EEExportOptions\\";
        EXPECT_TRUE(settings.GetAsBoolean(node + "UseEeCode"));
        // Exactly eleven names, so a leftover legacy value or an extra one would fail the count.
        EXPECT_EQ(settings.GetValueNames(node).size(), 11u);
    }
}

TEST(EEExportOptionsTest, LegacyAllowClearingIsReadOnlyWithoutTheNewValuesAndDroppedOnSave) {
    TqzSettingsINI settings("", "");
    settings.SetAsBoolean("R\\EEExportOptions\\AllowClearing", true);
    // The legacy flag alone sets all four clearing permissions, while unrelated options such as
    // ExportSSN keep their defaults.
    TEEExportOptions options = LoadEEExportOptions(settings, "R");
    EXPECT_TRUE(options.AllowClearingOfCardNumber1 && options.AllowClearingOfSupervisor &&
                options.AllowClearingOfWebPassword && options.AllowClearingOfWebLogin);
    EXPECT_FALSE(options.ExportSSN);

    SaveEEExportOptions(options, settings, "R");
    // After saving, the legacy value is gone, yet the four new values keep the permission on
    // reload.
    EXPECT_TRUE(settings.GetValue("R\\EEExportOptions\\AllowClearing", TVariant()).IsNull());
    EXPECT_TRUE(LoadEEExportOptions(settings, "R").AllowClearingOfWebLogin);

    // Once the new values exist the legacy one is ignored even when present.
    settings.SetAsBoolean("R\\EEExportOptions\\AllowClearingOfWebLogin", false);
    settings.SetAsBoolean("R\\EEExportOptions\\AllowClearing", true);
    // The new value false wins over the legacy true.
    EXPECT_FALSE(LoadEEExportOptions(settings, "R").AllowClearingOfWebLogin);
}

TEST(EEExportOptionsTest, LogAndDescribe) {
    TEEExportOptions options;
    options.ExportSSN = true;
    options.UseTimeClockNumber = true;
    EXPECT_EQ(DescribeEEExportOptions(options),
              "Export SSN: True\r\nExport rates: False\r\nExport branch: False\r\n"
              "Export department: False\r\nUse Employee Number as a Login: False\r\n"
              "Use Employee Additional Info fields as a Login: False\r\n"
              "Use Employee Time Clock Number as a Login: True\r\n"
              "Allow clearing of card number 1: False\r\nAllow clearing of supervisor: False\r\n"
              "Allow clearing of web password: False\r\nAllow clearing of web login ID: False\r\n");
    TRecordingLogger logger;
    LogEEExportOptions(logger, options);
    const std::vector<std::string> context = logger.Texts("context");
    // Eleven "Label=Value" items. Their order differs from Describe: the Employee Number login is
    // ninth and the Time Clock Number login is last.
    ASSERT_EQ(context.size(), 11u);
    EXPECT_EQ(context.front(), "Export SSN=True");
    EXPECT_EQ(context[8], "Use Employee Number as a Login=False");
    EXPECT_EQ(context.back(), "Use Employee Time Clock Number as a Login=True");
}

}  // namespace
