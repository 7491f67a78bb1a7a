// Runs the built velmora-tw-settings program against a settings database in a test folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RunProgram.h"
#include "app/SettingsExport.h"
#include "common/SettingsRegistry.h"
#include "support/TestSupport.h"

using testing_support::TempDir;

namespace {

class SettingsTool : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    TProgramResult Tool(const std::vector<std::string>& args, const std::string& input = {}) {
        return RunProgram((testing_support::BuildDir() / "velmora-tw-settings").string(), args,
                          input, {"XDG_CONFIG_HOME=" + dir_.Path().string()});
    }
    std::string Export() {
        TProgramResult r = Tool({"export"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return r.Out;
    }

    TempDir dir_;
};

TEST_F(SettingsTool, ValueSetByTheToolIsSeenByAnotherProcess) {
    TProgramResult set = Tool({"set", "Connection\\Host", "payroll.example"});
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    // This process reads through the program's own settings store.
    EXPECT_EQ(AppSettings()->GetAsString("connection\\HOST"), "payroll.example");
    AppSettings()->SetAsInteger("Connection\\Port", 8443);
    TProgramResult get = Tool({"get", "Connection\\Port"});
    EXPECT_EQ(get.ExitCode, 0);
    EXPECT_EQ(get.Out, "8443\n");
    TProgramResult list = Tool({"list"});
    EXPECT_EQ(list.Out, "Connection\\\n");
    list = Tool({"list", "Connection"});
    EXPECT_EQ(list.Out, "Host=\"payroll.example\"\nPort=\"8443\"\n");

    ASSERT_EQ(Tool({"delete", "Connection\\Port"}).ExitCode, 0);
    EXPECT_EQ(AppSettings()->GetAsInteger("Connection\\Port"), 0);
    ASSERT_EQ(Tool({"delete-node", "Connection"}).ExitCode, 0);
    EXPECT_TRUE(AppSettings()->GetChildNodes("").empty());
}

TEST_F(SettingsTool, ExportAndImportRoundTripTheTree) {
    TRegistryDatabase db(TRegistryDatabase::DefaultFileName());
    std::string root = AppSettingsRootPath();
    TRegValue text, dword, binary;
    text.Text = "line one\r\nline \"two\"\t\\ ]\x01 ошибка";
    dword.Type = TRegValueType::Dword;
    dword.Number = 4294967295u;
    binary.Type = TRegValueType::Binary;
    binary.Bytes = {0, 0xFF, '\n', '"'};
    db.WriteValue(root, "Top", text);
    db.WriteValue(root + "\\Odd [name] 100%", "Name = \"x\"", text);
    db.WriteValue(root + "\\Data\\Deep", "Count", dword);
    db.WriteValue(root + "\\Data\\Deep", "Blob", binary);
    db.CreateKey(root + "\\Data\\Empty");
    std::vector<TExportedKey> before = CollectSettingsTree(db, root, "");

    std::string exported = Export();
    ASSERT_EQ(Tool({"delete-node", "Data"}).ExitCode, 0);
    ASSERT_EQ(Tool({"delete-node", "Odd [name] 100%"}).ExitCode, 0);
    TProgramResult import = Tool({"import"}, exported);
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
    EXPECT_EQ(Export(), exported);
    std::vector<TExportedKey> after = CollectSettingsTree(db, root, "");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].Path, before[i].Path);
        EXPECT_EQ(after[i].Values, before[i].Values) << before[i].Path;
    }
    EXPECT_TRUE(db.KeyExists(root + "\\data\\EMPTY"));

    // Another root, given on the command line.
    import = Tool({"--root", "Software\\Other", "import"}, exported);
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
    EXPECT_EQ(db.ReadValue("Software\\Other\\Data\\Deep", "Blob"), binary);
}

TEST_F(SettingsTool, BadInputFailsWithAMessageAndWritesNothing) {
    ASSERT_EQ(Tool({"set", "Kept\\Value", "1"}).ExitCode, 0);
    std::string before = Export();
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {{}, "", "Usage"},
        {{"frobnicate"}, "", "unknown command <frobnicate>"},
        {{"set", "Only\\Path"}, "", "Usage: velmora-tw-settings set PATH TEXT"},
        {{"get", "Kept\\Missing"}, "", "No value <Kept\\Missing>"},
        {{"set", "Kept\\", "x"}, "", "names no value"},
        {{"delete", "Kept\\Missing"}, "", "No value"},
        {{"delete-node", "Missing"}, "", "No node <Missing>"},
        {{"delete-node", "\\"}, "", "below the root"},
        {{"list", "Missing"}, "", "No node <Missing>"},
        {{"--root"}, "", "--root needs a value"},
        {{"import"}, "[New]\n\"A\"=\"1\"\n\"B\"=dword:99999999999\n", "Line 3: bad dword value"},
        {{"import"}, "[New]\n\"A\"=\"unterminated\n", "Line 2: unterminated quoted text"},
        {{"import"}, "\"A\"=\"1\"\n", "Line 1: a value before the first key line"},
        {{"import"}, "[New]\n\"A\"=hex:0g\n", "Line 2: bad hex digit"},
        {{"import", dir_.File("missing.txt")}, "", "Cannot read"},
    };
    for (const Case& c : cases) {
        TProgramResult r = Tool(c.args, c.input);
        EXPECT_EQ(r.ExitCode, 1) << c.message;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    }
    EXPECT_EQ(Export(), before);
}

TEST_F(SettingsTool, UnwritableDatabaseIsNamedInTheError) {
    std::string file = dir_.File("Quillon/registry.db");
    std::filesystem::create_directories(dir_.File("Quillon/registry.db"));  // a folder, not a file
    TProgramResult r = Tool({"set", "A\\B", "x"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("<" + file + ">"), std::string::npos) << r.Err;
}

}  // namespace
