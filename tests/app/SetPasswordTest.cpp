// set-password of velmora-tw-settings: the stored form loads back through the program's own
// connection settings code.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RunProgram.h"
#include "common/ConnectionSettings.h"
#include "common/PasswordProtection.h"
#include "common/SettingsRegistry.h"
#include "log/LoggerCore.h"
#include "support/TestSupport.h"

namespace {

using testing_support::TempDir;

// The test process and the tool share one temp XDG_CONFIG_HOME, so values written through
// AppSettings here are the ones the tool sees, and the reverse.
class SetPassword : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
    TProgramResult Tool(const std::vector<std::string>& args, const std::string& input) {
        return RunProgram((testing_support::BuildDir() / "velmora-tw-settings").string(), args,
                          input, {"XDG_CONFIG_HOME=" + dir_.Path().string()});
    }
    TempDir dir_;
};

// Each case stores a plain Password first and then runs set-password. It checks the length of the
// protected hex form and that the program's own loader returns the password. Passwords of 16 and
// 15 UTF-8 bytes are expected to give 32 hex digits, and 17 bytes to give 64. In the second case
// only the first line counts, without its CRLF.
TEST_F(SetPassword, StoresTheProtectedFormThatLoadsBack) {
    struct {
        std::string input, password;
        size_t hexDigits;
    } cases[] = {
        {"exactly16chars!!\n", "exactly16chars!!", 32},
        {"seventeen chars!!\r\nignored second line\n", "seventeen chars!!", 64},
        {"ünïcødé €\n", "ünïcødé €", 32},
    };
    auto logger = CreateCommonLogger(CreateExceptionLogger(CreateStatefulLogger("test")));
    for (const auto& c : cases) {
        AppSettings()->SetAsString("VelmoraConnection\\Password", "old plain");
        TProgramResult r = Tool({"set-password", "VelmoraConnection"}, c.input);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        // The password must not be echoed on standard output. The \x01 branch covers an empty
        // password, since a search for the empty string always matches.
        EXPECT_EQ(r.Out.find(c.password.empty() ? "\x01" : c.password), std::string::npos);
        auto settings = AppSettings();
        std::string stored = settings->GetAsString("VelmoraConnection\\PasswordHex");
        EXPECT_EQ(stored.size(), c.hexDigits);
        EXPECT_EQ(LoadVelAPIConnectionParam(*logger, *settings, "").Password, c.password);
    }
    // Without a node name the tool is expected to exit with code 1.
    EXPECT_EQ(Tool({"set-password"}, "x\n").ExitCode, 1);
}

// Refused when set, rather than stored and later read back as empty with a message about the
// pass phrase.
TEST_F(SetPassword, OddPasswordsAreRefusedWithAClearMessage) {
    // A protected password is stored first, so the final check proves that every refusal left it
    // untouched.
    AppSettings()->SetAsString("Conn\\PasswordHex", ProtectPassword("kept"));
    struct {
        std::string input, message;
    } cases[] = {
        {"tab\there\n", "control character (code 9 at position 4)"},
        {"bell\x07\n", "control character (code 7"},
        {"latin1 \xE9t\xE9\n", "not valid UTF-8 text (byte 8)"},
        {"cut \xE2\x82\n", "not valid UTF-8"},
        {"\n", "give --empty to store an empty password"},
        {"", "give --empty"},
    };
    // Each odd input must exit with code 1 and name its reason on standard error; a blank line and
    // no input at all are refused in the same way.
    for (const auto& c : cases) {
        TProgramResult r = Tool({"set-password", "Conn"}, c.input);
        EXPECT_EQ(r.ExitCode, 1) << c.message;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    }
    EXPECT_EQ(UnprotectPassword(AppSettings()->GetAsString("Conn\\PasswordHex")), "kept");
    // With --empty, no input is needed and PasswordHex is stored as the empty string.
    TProgramResult empty = Tool({"set-password", "--empty", "Conn"}, "");
    ASSERT_EQ(empty.ExitCode, 0) << empty.Err;
    EXPECT_EQ(AppSettings()->GetAsString("Conn\\PasswordHex"), "");
}

}  // namespace
