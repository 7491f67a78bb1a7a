#include <gtest/gtest.h>

#include <cstdlib>

#include "common/AppConfig.h"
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

TEST(AppConfig, EnvironmentNamesTheFile) {
    setenv("VELMORA_CONFIG_FILE", "/tmp/x/velmora.conf", 1);
    EXPECT_EQ(FindAppConfigFile(), "/tmp/x/velmora.conf");
    unsetenv("VELMORA_CONFIG_FILE");
    EXPECT_NE(FindAppConfigFile().find("velmora-tw-import.conf"), std::string::npos);
}

}  // namespace
