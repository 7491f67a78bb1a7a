#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/AppConfig.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "support/TestSupport.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileText;

TEST(AppConfig, DefaultsComeFromTheBuild) {
    TAppConfig config = DefaultAppConfig();
    EXPECT_EQ(config.PasswordPassPhrase.size(), 11u);
    EXPECT_FALSE(config.ArchivePassword.empty());
    EXPECT_NE(config.SupportMailAddress.find('@'), std::string::npos);
    EXPECT_EQ(config.TimeClockApi12Url.rfind("https://", 0), 0u);
    EXPECT_EQ(config.TimeClockApi12Namespace.back(), '/');
    EXPECT_EQ(config.MailClientProgram, "xdg-email");
}

TEST(AppConfig, FileOverridesOnlyWhatItNames) {
    TempDir dir;
    WriteFileText(dir.Path() / "a.conf",
                  "; comment\r\n[Velmora]\r\narchivepassword = s3cret=x \r\n"
                  "TimeClockApi12Url=https://127.0.0.1:4443/pg/api12.asmx\n# done\nbroken line\n");
    TAppConfig config = LoadAppConfig(dir.File("a.conf"));
    EXPECT_EQ(config.ArchivePassword, "s3cret=x");
    EXPECT_EQ(config.TimeClockApi12Url, "https://127.0.0.1:4443/pg/api12.asmx");
    EXPECT_EQ(config.PasswordPassPhrase, DefaultAppConfig().PasswordPassPhrase);
    EXPECT_EQ(LoadAppConfig(dir.File("missing.conf")).SupportMailAddress,
              DefaultAppConfig().SupportMailAddress);
}

TEST(AppConfig, ByteOrderMarkIsReadAndFilesOthersCanWriteAreRefused) {
    TempDir dir;
    WriteFileText(dir.Path() / "bom.conf",
                  "\xEF\xBB\xBF"
                  "ArchivePassword=bom\r\n");
    EXPECT_EQ(LoadAppConfig(dir.File("bom.conf")).ArchivePassword, "bom");

    // It names the pass phrase of stored passwords and the program that gets the mail.
    std::filesystem::permissions(dir.File("bom.conf"), std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    EXPECT_THROW(LoadAppConfig(dir.File("bom.conf")), EqzException);
    std::filesystem::create_directory(dir.File("shared"));
    std::filesystem::permissions(dir.File("shared"), std::filesystem::perms::all);
    WriteFileText(dir.Path() / "shared" / "a.conf", "ArchivePassword=planted\n");
    try {
        LoadAppConfig(dir.File("shared/a.conf"));
        FAIL();
    } catch (const EqzException& e) {
        EXPECT_NE(e.Message().find("can be written by other users"), std::string::npos)
            << e.Message();
    }
}

// A Kubernetes Secret mounted as a volume: a sticky folder everyone may write to, holding
// links through "..data" into a folder of the current version. Used when the links and the
// file are ours or root's and the file is writable by neither group nor others.
TEST(AppConfig, ASecretVolumeIsUsedAndWhatOthersCouldChangeIsNot) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::path volume = dir.Path() / "secret";
    fs::create_directories(volume / "..2026_12_13_06_00_00.1");
    WriteFileText(volume / "..2026_12_13_06_00_00.1" / "a.conf", "ArchivePassword=secret\n");
    fs::permissions(volume / "..2026_12_13_06_00_00.1" / "a.conf", fs::perms::owner_read);
    fs::create_directory_symlink("..2026_12_13_06_00_00.1", volume / "..data");
    fs::create_symlink("..data/a.conf", volume / "a.conf");
    fs::permissions(volume, fs::perms::all | fs::perms::sticky_bit);
    const std::string file = (volume / "a.conf").string();
    EXPECT_EQ(LoadAppConfig(file).ArchivePassword, "secret");

    // The file others could write to is refused wherever it lies.
    fs::permissions(volume / "..2026_12_13_06_00_00.1" / "a.conf", fs::perms::group_write,
                    fs::perm_options::add);
    EXPECT_THROW(LoadAppConfig(file), EqzException);
    fs::permissions(volume / "..2026_12_13_06_00_00.1" / "a.conf", fs::perms::owner_read);
    // Without the sticky bit others could replace the link.
    fs::permissions(volume, fs::perms::all);
    EXPECT_THROW(LoadAppConfig(file), EqzException);
    fs::permissions(volume, fs::perms::all | fs::perms::sticky_bit);
    // A link another user placed in the sticky folder, leading to our own file.
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(file.c_str(), 65534, 65534), 0);
        try {
            LoadAppConfig(file);
            FAIL() << "a link of another user was followed";
        } catch (const EqzException& e) {
            EXPECT_NE(e.Message().find("can be written by other users"), std::string::npos)
                << e.Message();
        }
    }
}

// Each key has a type and range: a value out of it is an error naming key, value and file
// and leaves the default; a key no program reads is a warning naming it.
TEST(AppConfig, ValuesAreCheckedAgainstTheTableOfKeys) {
    struct TCase {
        const char* Line;
        const char* Finding;  // empty: none; "warning: " or "error: " and its text
    };
    const TCase cases[] = {
        {"TimeClockTimeoutSeconds=120", ""},
        {"TimeClockTimeoutSeconds=", ""},
        {"TimeClockTimeoutSeconds=abc",
         "error: Invalid TimeClockTimeoutSeconds value \"abc\" in %s: it is not a whole number "
         "from 1 to 86400"},
        {"timeclocktimeoutseconds = 0",
         "error: Invalid TimeClockTimeoutSeconds value \"0\" in %s: it is not a whole number "
         "from 1 to 86400"},
        {"UserLogMaxBytes=-5",
         "error: Invalid UserLogMaxBytes value \"-5\" in %s: it is not a "
         "whole number from 0 to 1099511627776"},
        {"ArchivesKept=lots",
         "error: Invalid ArchivesKept value \"lots\" in %s: it is not a whole number from 0 to "
         "1000"},
        {"RunSlots=0", ""},
        {"RunSlotWaitSeconds=0",
         "error: Invalid RunSlotWaitSeconds value \"0\" in %s: it is "
         "not a whole number from 1 to 31622400"},
        {"RunSlot=bogus",
         "warning: Unknown key RunSlot in the configuration file <%s> is not read"},
        {"SupportMailAddress=help@example.org", ""},
    };
    TempDir dir;
    const std::string file = dir.File("a.conf");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        WriteFileText(file, std::string("; comment\n[Velmora]\n") + c.Line + "\n");
        std::vector<TValueFinding> findings = CheckAppConfigFile(file);
        if (c.Finding[0] == '\0') {
            EXPECT_TRUE(findings.empty()) << findings[0].Text;
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ((findings[0].Error ? "error: " : "warning: ") + findings[0].Text,
                  Format(c.Finding, file));
    }
    // A refused value reads as the default.
    WriteFileText(file, "UserLogMaxBytes=-5\nArchivesKept=7\n");
    TAppConfig config = LoadAppConfig(file);
    EXPECT_EQ(config.UserLogMaxBytes, DefaultAppConfig().UserLogMaxBytes);
    EXPECT_EQ(config.ArchivesKept, 7);
}

// A file named by VELMORA_CONFIG_FILE must exist: a typing error would run with the defaults.
TEST(AppConfig, AMissingFileNamedByTheEnvironmentIsAnError) {
    TempDir dir;
    setenv("VELMORA_CONFIG_FILE", dir.File("missing.conf").c_str(), 1);
    std::vector<TValueFinding> findings = CheckAppConfigFile(FindAppConfigFile());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].Error);
    EXPECT_EQ(findings[0].Text, "The configuration file <" + dir.File("missing.conf") +
                                    "> named by VELMORA_CONFIG_FILE does not exist");
    EXPECT_THROW(CheckAppConfigUsable(), EqzException);
    WriteFileText(dir.File("missing.conf"), "Unknown=1\n");
    std::vector<std::string> warnings;
    CheckAppConfigUsable([&](const std::string& line) { warnings.push_back(line); });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Unknown key Unknown"), std::string::npos) << warnings[0];
    unsetenv("VELMORA_CONFIG_FILE");
    // Not named: a missing file is the defaults.
    EXPECT_TRUE(CheckAppConfigFile(dir.File("other.conf")).empty());
}

TEST(AppConfig, EnvironmentNamesTheFile) {
    setenv("VELMORA_CONFIG_FILE", "/tmp/x/velmora.conf", 1);
    EXPECT_EQ(FindAppConfigFile(), "/tmp/x/velmora.conf");
    unsetenv("VELMORA_CONFIG_FILE");
    EXPECT_NE(FindAppConfigFile().find("velmora-tw-import.conf"), std::string::npos);
}

// A job started by cron reads the file the window read (the user's configuration folder comes
// before the program's), and a file in the current folder is never taken.
TEST(AppConfig, LookedForInTheUsersFolderThenSystemThenBesideTheProgramNeverHere) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "config" / "velmora-tw-import");
    std::filesystem::create_directories(dir.Path() / "here");
    const std::string user = dir.File("config/velmora-tw-import/velmora-tw-import.conf");
    WriteFileText(dir.File("here/velmora-tw-import.conf"), "ArchivePassword=from-here\n");
    unsetenv("VELMORA_CONFIG_FILE");
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path() / "here");

    std::vector<std::string> candidates = AppConfigFileCandidates();
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], user);
    EXPECT_EQ(candidates[1], "/etc/velmora-tw-import/velmora-tw-import.conf");
    EXPECT_NE(FindAppConfigFile(), dir.File("here/velmora-tw-import.conf"));
    WriteFileText(user, "ArchivePassword=from-user\n");
    EXPECT_EQ(FindAppConfigFile(), user);

    std::filesystem::current_path(before);
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
