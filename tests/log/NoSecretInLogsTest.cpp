// A known password goes through saving, loading and logging of the connection settings; it
// must appear in none of the logs and in no stored file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/ConnectionSettings.h"
#include "common/SettingsINI.h"
#include "common/SettingsRegistry.h"
#include "log/LogWriters.h"
#include "log/LoggerKeeper.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::TempDir;

TEST(NoSecretInLogs, ConnectionPasswordReachesNoLogAndNoStoredFile) {
    // A distinctive value, so any appearance in the outputs can only come from this test.
    const std::string password = "Pw-4711-unique";
    TempDir dir;
    std::ostringstream debugLog, userLog, htmlLog;
    {
        // No extra sink is passed to the keeper; its user log file is among the files checked
        // later.
        TCommonLoggerKeeper keeper(nullptr, "Test application");
        keeper.StartLoggingToFile(dir.File("user.log"));
        auto& stateful = *keeper.StatefulLogger();
        // All three writer kinds are attached to the keeper's stateful logger, so each log text is
        // available in memory to search.
        std::vector<ILoggerEventSinkPtr> writers{
            std::make_shared<TPlainTextDevLogWriter>(std::make_shared<TStreamLogOutput>(debugLog)),
            std::make_shared<TPlainTextUserLogWriter>(std::make_shared<TStreamLogOutput>(userLog)),
            std::make_shared<THtmlUserLogWriter>(
                std::make_shared<TStreamLogOutput>(htmlLog), "Run",
                (testing_support::SourceDir() / "data" / "html").string())};
        for (auto& w : writers) stateful.Advise(w);

        ICommonLogger& log = *keeper.Logger();
        TVelAPIConnectionParam param{"payroll.example.com", 9943, "operator", password, true};
        // The settings go through both stores: an INI file and a registry database kept in a file.
        IqzSettingsPtr stores[] = {
            std::make_shared<TqzSettingsINI>(dir.File("settings.ini"), ""),
            std::make_shared<TqzSettingsRegistry>(
                std::make_shared<TRegistryDatabase>(dir.File("registry.db")), "Software\\T")};
        for (auto& store : stores) {
            TLogBlockScope block(log, "Save connection");
            // Logging the settings before saving and again after loading covers both paths the
            // password could leak through.
            LogVelAPIConnectionParam(log, param);
            SaveVelAPIConnectionParam(param, *store, "");
            TVelAPIConnectionParam loaded = LoadVelAPIConnectionParam(log, *store, "");
            // The round trip must keep the real password, so the absence below is not due to
            // losing it.
            EXPECT_EQ(loaded.Password, password);
            LogVelAPIConnectionParam(log, loaded);
            log.LogEvent("Connection saved");
            log.LogWarning("Connection checked", "user " + loaded.Username);
        }
        // Detached while the streams still live and before the keeper ends.
        for (auto& w : writers) stateful.UnAdvise(w);
    }
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"developer log", debugLog.str()},
        {"user log", userLog.str()},
        {"HTML log", htmlLog.str()},
    };
    // Every file left behind: the user log, the INI file, the registry database and its journals.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        if (entry.is_regular_file())
            outputs.emplace_back(entry.path().filename().string(), ReadFileText(entry.path()));
    // At least the three in-memory logs plus the user log, the INI file and the registry database.
    ASSERT_GE(outputs.size(), 6u);
    for (const auto& [name, text] : outputs) {
        // The settings database's "open" marker is an empty file that only carries a lock.
        if (!name.ends_with("-open")) EXPECT_FALSE(text.empty()) << name;
        EXPECT_EQ(text.find(password), std::string::npos) << name;
    }
    // The server address does appear, which shows the settings really were logged and the password
    // check above covers real output.
    EXPECT_NE(debugLog.str().find("API server address = payroll.example.com"), std::string::npos);
}

}  // namespace
