// Runs the built velmora-tw-settings program against a settings database in a test folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "RunProgram.h"
#include "app/SettingsExport.h"
#include "app/SettingsTool.h"
#include "common/PassPhraseRecord.h"
#include "common/PasswordProtection.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"
#include "support/TestSupport.h"

using testing_support::TempDir;

namespace {

// Fixture giving each test its own temporary folder as XDG_CONFIG_HOME, both for this process and
// for every child run of the tool, so AppSettings() here and the tool read and write the same
// database and no test touches a real configuration.
class SettingsTool : public ::testing::Test {
  protected:
    // Overwrite flag 1 replaces any value inherited from the shell; TearDown unsets it so nothing
    // points at a folder that is gone once dir_ is destroyed.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // Runs the built tool with args and feeds input to its standard input, with a 60 second limit;
    // env is taken by value so the entry appended below never alters the caller's vector, and
    // outputFile, such as /dev/full, is handed on to RunProgram.
    TProgramResult Tool(const std::vector<std::string>& args, const std::string& input = {},
                        std::vector<std::string> env = {}, const std::string& outputFile = {}) {
        // Appended after any caller entries, so every child run gets the fixture's folder even
        // when a test passes its own env.
        env.push_back("XDG_CONFIG_HOME=" + dir_.Path().string());
        return RunProgram((testing_support::BuildDir() / "velmora-tw-settings").string(), args,
                          input, env, 60, outputFile);
    }
    // The path the tool puts between angle brackets in its errors, as "<…/Quillon/registry.db>",
    // which several tests search for.
    std::string DatabaseFile() const { return dir_.File("Quillon/registry.db"); }
    // A database whose file is there but is no database, as after a crash of the disk.
    void DamageDatabase() {
        // The folder is made first because the file is written inside it; the 4096 'x' bytes are
        // compared again later to show that no command rewrote the damaged file.
        std::filesystem::create_directories(dir_.File("Quillon"));
        testing_support::WriteFileText(DatabaseFile(), std::string(4096, 'x'));
    }
    // Returns the tool's export text as a snapshot of the whole tree; EXPECT rather than ASSERT
    // lets the test go on and compare whatever came out.
    std::string Export() {
        TProgramResult r = Tool({"export"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return r.Out;
    }

    // Made with the fixture and removed with it; SetUp and every helper take their paths from it.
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
    // The integer stored from this process is printed by get as its decimal text followed by one
    // newline.
    EXPECT_EQ(get.Out, "8443\n");
    TProgramResult list = Tool({"list"});
    // Without a path, list shows only the root's child nodes, each ending in a backslash; with a
    // node it shows that node's values as Name="text", the integer included.
    EXPECT_EQ(list.Out, "Connection\\\n");
    list = Tool({"list", "Connection"});
    EXPECT_EQ(list.Out, "Host=\"payroll.example\"\nPort=\"8443\"\n");

    ASSERT_EQ(Tool({"delete", "Connection\\Port"}).ExitCode, 0);
    // GetAsInteger returns 0 once the tool has deleted the value.
    EXPECT_EQ(AppSettings()->GetAsInteger("Connection\\Port"), 0);
    ASSERT_EQ(Tool({"delete-node", "Connection"}).ExitCode, 0);
    // delete-node takes the node together with its remaining Host value, so the root has no
    // children left.
    EXPECT_TRUE(AppSettings()->GetChildNodes("").empty());
}

TEST_F(SettingsTool, ExportAndImportRoundTripTheTree) {
    // Opens the default database file, which under this fixture is the one the tool exports and
    // imports.
    TRegistryDatabase db(TRegistryDatabase::DefaultFileName());
    std::string root = AppSettingsRootPath();
    TRegValue text, dword, binary;
    // Text holding CR LF, quotes, a tab, a backslash, a bracket, a control byte and non-ASCII
    // letters, each of which the export must escape and the import restore.
    text.Text = "line one\r\nline \"two\"\t\\ ]\x01 ошибка";
    dword.Type = TRegValueType::Dword;
    // 4294967295 is the top of the 32-bit dword range; the typed-values test shows 4294967296
    // refused.
    dword.Number = 4294967295u;
    binary.Type = TRegValueType::Binary;
    binary.Bytes = {0, 0xFF, '\n', '"'};
    db.WriteValue(root, "Top", text);
    // Node and value names with brackets, a percent sign, an equals sign and quotes test the
    // quoting of key lines and value names.
    db.WriteValue(root + "\\Odd [name] 100%", "Name = \"x\"", text);
    db.WriteValue(root + "\\Data\\Deep", "Count", dword);
    db.WriteValue(root + "\\Data\\Deep", "Blob", binary);
    // A key with no values, which the import must still recreate; KeyExists checks it below.
    db.CreateKey(root + "\\Data\\Empty");
    // Snapshot read straight from the database, so the comparison below does not depend on the
    // export format.
    std::vector<TExportedKey> before = CollectSettingsTree(db, root, "");

    std::string exported = Export();
    // Only Data and the odd node are deleted; Top stays, so the import both creates nodes and
    // writes over an existing value.
    ASSERT_EQ(Tool({"delete-node", "Data"}).ExitCode, 0);
    ASSERT_EQ(Tool({"delete-node", "Odd [name] 100%"}).ExitCode, 0);
    TProgramResult import = Tool({"import"}, exported);
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
    // A second export identical byte for byte shows that the import kept everything the exporter
    // writes.
    EXPECT_EQ(Export(), exported);
    std::vector<TExportedKey> after = CollectSettingsTree(db, root, "");
    // Compared by index, relying on CollectSettingsTree listing the same tree in the same order.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].Path, before[i].Path);
        EXPECT_EQ(after[i].Values, before[i].Values) << before[i].Path;
    }
    // Found with other letter case, so the recreated empty key is matched like any other path.
    EXPECT_TRUE(db.KeyExists(root + "\\data\\EMPTY"));

    // Another root, given on the command line.
    import = Tool({"--root", "Software\\Other", "import"}, exported);
    // Paths in the export are relative to the root, so with --root the same text lands under
    // Software\Other, putting Blob at Software\Other\Data\Deep.
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
    // The binary value must come back with its 0, 0xFF, newline and quote bytes intact.
    EXPECT_EQ(db.ReadValue("Software\\Other\\Data\\Deep", "Blob"), binary);
}

TEST_F(SettingsTool, BadInputFailsWithAMessageAndWritesNothing) {
    // Seeds one value so the before and after exports have content to compare.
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
        {{"set", "Only\\Path"}, "", "Usage: velmora-tw-settings set "},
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
        // Each case must fail with exit code 1; the expected message is streamed so a failure
        // names its case.
        EXPECT_EQ(r.ExitCode, 1) << c.message;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    }
    // The tree is unchanged after all cases, including imports that failed after reading valid
    // lines.
    EXPECT_EQ(Export(), before);
}

TEST_F(SettingsTool, UnwritableDatabaseIsNamedInTheError) {
    std::string file = dir_.File("Quillon/registry.db");
    // A folder at the database path makes the open fail; the error must name that path between
    // angle brackets.
    std::filesystem::create_directories(dir_.File("Quillon/registry.db"));  // a folder, not a file
    TProgramResult r = Tool({"set", "A\\B", "x"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("<" + file + ">"), std::string::npos) << r.Err;
}

TEST_F(SettingsTool, OutputThatCannotBeWrittenAndEmptyImportsAreErrors) {
    ASSERT_EQ(Tool({"set", "Kept\\Value", "1"}).ExitCode, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export"}, {"list", "Kept"}, {"get", "Kept\\Value"}}) {
        // Writes to /dev/full fail with ENOSPC, so each output command must report the failed
        // write and exit 1 instead of exiting 0 with its output lost.
        TProgramResult r = Tool(args, "", {}, "/dev/full");
        EXPECT_EQ(r.ExitCode, 1) << args[0];
        EXPECT_NE(r.Err.find("cannot write standard output: No space left on device"),
                  std::string::npos)
            << r.Err;
    }
    std::string before = Export();
    struct Case {
        std::vector<std::string> args;
        std::string input, message;
    } cases[] = {
        {{"import"}, "", "Nothing to import: standard input holds no [key] line"},
        {{"import", "-"}, "; velmora-tw-settings export\n\n", "Nothing to import"},
        {{"import", dir_.Path().string()}, "", "is a folder, not an export"},
    };
    for (const Case& c : cases) {
        TProgramResult r = Tool(c.args, c.input);
        EXPECT_EQ(r.ExitCode, 1) << c.message;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    }
    // None of the refused imports changed the tree.
    EXPECT_EQ(Export(), before);

    // Editors elsewhere begin files with a byte order mark.
    TProgramResult bom = Tool({"import"}, "\xEF\xBB\xBF[Bom]\r\n\"A\"=\"1\"\r\n");
    // The UTF-8 byte order mark is skipped and CR LF endings are accepted; get shows A stored as
    // "1" without a trailing CR.
    ASSERT_EQ(bom.ExitCode, 0) << bom.Err;
    EXPECT_EQ(Tool({"get", "Bom\\A"}).Out, "1\n");
}

TEST_F(SettingsTool, TypedValuesValuesFromInputAndExportWithoutSecrets) {
    struct Case {
        std::vector<std::string> args;
        std::string input, listed;
    } cases[] = {
        {{"set", "--dword", "T\\Count", "4294967295"}, "", "Count=dword:4294967295"},
        {{"set", "T\\Flag", "--bool", "Yes"}, "", "Flag=\"1\""},
        {{"set", "--bool", "T\\Off", "off"}, "", "Off=\"0\""},
        {{"set", "T\\Text", "--stdin"}, "two\nlines\n", "Text=\"two\\nlines\""},
        {{"set", "--dword", "T\\FromInput", "--stdin"}, "7\n", "FromInput=dword:7"},
    };
    for (const Case& c : cases) {
        TProgramResult r = Tool(c.args, c.input);
        ASSERT_EQ(r.ExitCode, 0) << c.listed << ": " << r.Err;
        // The listed line is searched with its newline, so it must end exactly there, not merely
        // start with the expected text.
        EXPECT_NE(Tool({"list", "T"}).Out.find(c.listed + "\n"), std::string::npos) << c.listed;
    }
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"set", "--dword", "T\\X", "-1"},
          {"set", "--dword", "T\\X", "4294967296"},
          {"set", "--bool", "T\\X", "maybe"},
          {"set", "--dword", "--bool", "T\\X", "1"},
          {"set", "T\\X", "a", "b"}}) {
        TProgramResult r = Tool(bad);
        EXPECT_EQ(r.ExitCode, 1) << bad.back();
        EXPECT_NE(r.Err.find("Usage: velmora-tw-settings set"), std::string::npos) << r.Err;
    }
    // Every refused set used T\X, so X must not exist afterwards.
    EXPECT_EQ(Tool({"get", "T\\X"}).ExitCode, 1);

    // set-password reads the password from standard input and stores it protected as PasswordHex,
    // as the full export shows.
    ASSERT_EQ(Tool({"set-password", "Mail"}, "hunter2\n").ExitCode, 0);
    ASSERT_EQ(Tool({"set", "Mail\\Password", "plain"}).ExitCode, 0);
    ASSERT_EQ(Tool({"set", "Mail\\Server", "smtp.example"}).ExitCode, 0);
    std::string full = Export(), shared = Tool({"export", "--no-secrets"}).Out;
    EXPECT_NE(full.find("\"PasswordHex\""), std::string::npos);
    // --no-secrets leaves out both the protected PasswordHex and the plain Password value, while
    // Server in the same node stays.
    EXPECT_EQ(shared.find("Password"), std::string::npos) << shared;
    EXPECT_NE(shared.find("\"Server\"=\"smtp.example\""), std::string::npos) << shared;
}

TEST_F(SettingsTool, DamagedDatabaseIsAnErrorNamingItNeverAnEmptyTree) {
    DamageDatabase();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"get", "A\\B"},
                                                 {"list"},
                                                 {"export"},
                                                 {"set", "A\\B", "x"},
                                                 {"import"}}) {
        // Every command gets the same input; only import reads it.
        TProgramResult r = Tool(args, "[A]\n\"B\"=\"1\"\n");
        EXPECT_EQ(r.ExitCode, 1) << args[0];
        EXPECT_NE(r.Err.find("<" + DatabaseFile() + ">"), std::string::npos) << r.Err;
    }
    // The file still holds exactly the 4096 'x' bytes, so no command, not even set or import,
    // recreated or overwrote it.
    EXPECT_EQ(testing_support::ReadFileText(DatabaseFile()), std::string(4096, 'x'));
    // The program's own store raises instead of giving defaults that a save would write back.
    EXPECT_THROW(AppSettings()->GetAsString("A\\B"), ESettingsDatabaseError);
    // CheckAppSettingsUsable also throws, so this process can test the store before it relies on
    // defaults.
    EXPECT_THROW(CheckAppSettingsUsable(), ESettingsDatabaseError);
}

TEST_F(SettingsTool, CheckReportsEachProblemInOneLine) {
    std::string red = dir_.File("velmora-tw-import.red");
    // The redirection file is named through the environment; allAliases lists every directory and
    // file alias check looks for.
    std::vector<std::string> env{"VELMORA_REDIRECTION_FILE=" + red};
    const std::string allAliases =
        "[Directories]\nHTMLTemplates=/t\nLogArchives=/a\nQueries=/q\nSchedulerData=/s\n"
        "[Filenames]\nLog=/l\nSevenZipDll=/usr/bin/7z\nCertificate=/c\n";
    testing_support::WriteFileText(red, allAliases);
    // A password protected under the configured phrase, which check must be able to read.
    ASSERT_EQ(Tool({"set-password", "Good"}, "secret one\n").ExitCode, 0);
    TProgramResult r = Tool({"check"}, "", env);
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    // With all aliases present and a readable password, check exits 0 and prints no "error".
    EXPECT_EQ(r.Out.find("error"), std::string::npos) << r.Out;

    // A missing alias and a password protected under another pass phrase.
    testing_support::WriteFileText(red, ReplaceAll(allAliases, "LogArchives=/a\n", ""));
    // Protected under another phrase and written straight to the database, so check cannot
    // unprotect it.
    TRegValue foreign;
    foreign.Text = ProtectPassword("other secret", "another phrase!");
    TRegistryDatabase(DatabaseFile())
        .WriteValue(AppSettingsRootPath() + "\\Mail", "PasswordHex", foreign);
    r = Tool({"check"}, "", env);
    EXPECT_EQ(r.ExitCode, 1);
    std::vector<std::string> errors;
    for (const std::string& line : SplitString(r.Out, '\n'))
        if (StartsWith(line, "error: ")) errors.push_back(line);
    // Exactly two error lines, in this order: the missing alias, then the password, named by its
    // value path.
    ASSERT_EQ(errors.size(), 2u) << r.Out;
    EXPECT_NE(errors[0].find("directory alias <LogArchives>"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("<Mail\\PasswordHex>"), std::string::npos) << errors[1];
    // The password text itself must never appear in check output.
    EXPECT_EQ(errors[1].find("other secret"), std::string::npos);

    // With the database damaged, check still prints two error lines, the second naming the
    // database.
    DamageDatabase();
    r = Tool({"check"}, "", env);
    EXPECT_EQ(r.ExitCode, 1);
    errors.clear();
    for (const std::string& line : SplitString(r.Out, '\n'))
        if (StartsWith(line, "error: ")) errors.push_back(line);
    ASSERT_EQ(errors.size(), 2u) << r.Out;
    EXPECT_NE(errors[1].find("settings database <" + DatabaseFile() + ">"), std::string::npos)
        << errors[1];
}

// The configuration file is checked against the table of its keys, as a task run checks it.
TEST_F(SettingsTool, CheckReportsConfigurationValuesAndUnknownKeys) {
    std::string conf = dir_.File("app.conf");
    std::vector<std::string> env{"VELMORA_CONFIG_FILE=" + conf};
    // "lots" is no valid ArchivesKept value and gives an error; RunSlot is no known key and gives
    // a warning.
    testing_support::WriteFileText(conf, "ArchivesKept=lots\nRunSlot=4\n");
    TProgramResult r = Tool({"check"}, "", env);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Out.find("error: Invalid ArchivesKept value \"lots\" in " + conf),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("warning: Unknown key RunSlot in the configuration file <" + conf + ">"),
              std::string::npos)
        << r.Out;
    // With the file gone but the variable still naming it, check reports the missing file as an
    // error.
    std::filesystem::remove(conf);
    r = Tool({"check"}, "", env);
    EXPECT_NE(r.Out.find("error: The configuration file <" + conf +
                         "> named by VELMORA_CONFIG_FILE does not exist"),
              std::string::npos)
        << r.Out;
}

TEST_F(SettingsTool, RekeyReprotectsEveryPasswordOrNothing) {
    TRegistryDatabase db(DatabaseFile());
    std::string root = AppSettingsRootPath();
    // A non-ASCII password checks that multibyte text survives re-protection.
    const std::pair<std::string, std::string> stored[] = {{"VelmoraConnection", "pä55word"},
                                                          {"SmtpConfig", "x"}};
    for (const auto& [node, password] : stored) {
        TRegValue value;
        value.Text = ProtectPassword(password, "old phrase");
        db.WriteValue(root + "\\" + node, "PasswordHex", value);
    }
    std::string before = Export();
    // rekey reads the old phrase and then the new phrase as two lines of standard input.
    TProgramResult wrong = Tool({"rekey"}, "not the old one\nnew phrase\n");
    EXPECT_EQ(wrong.ExitCode, 1);
    EXPECT_NE(wrong.Err.find("nothing is changed"), std::string::npos) << wrong.Err;
    // A wrong old phrase changes neither password, as the unchanged export shows.
    EXPECT_EQ(Export(), before);

    TProgramResult done = Tool({"rekey"}, "old phrase\nnew phrase\n");
    ASSERT_EQ(done.ExitCode, 0) << done.Err;
    // The report counts the passwords re-protected, here both.
    EXPECT_NE(done.Out.find("2 stored passwords"), std::string::npos) << done.Out;
    for (const auto& [node, password] : stored)
        EXPECT_EQ(
            UnprotectPassword(db.ReadValue(root + "\\" + node, "PasswordHex")->Text, "new phrase"),
            password);
}

TEST_F(SettingsTool, EveryCommandTakesHelpAndNoOptionBecomesANodeOrAValue) {
    for (const TSettingsToolCommand& command : SettingsToolCommands()) {
        // The input line stays available to any command that reads standard input alongside
        // --help.
        TProgramResult r = Tool({command.Name, "--help"}, "typed password\n");
        EXPECT_EQ(r.ExitCode, 0) << command.Name << ": " << r.Err;
        // rfind with position 0 only matches at the start, so Out must begin with that command's
        // usage.
        EXPECT_EQ(r.Out.rfind("Usage: velmora-tw-settings " + command.Name, 0), 0u) << r.Out;
        TProgramResult full = Tool({command.Name, "--help"}, "", {}, "/dev/full");
        // Help text that cannot be written is an error too, exit code 1.
        EXPECT_EQ(full.ExitCode, 1) << command.Name;
    }
    // No --help run created the database file.
    EXPECT_FALSE(std::filesystem::exists(DatabaseFile())) << "--help stored something";
    EXPECT_EQ(Tool({"--help"}, "", {}, "/dev/full").ExitCode, 1);

    struct Case {
        std::vector<std::string> args;
        std::string input;
    } refused[] = {
        {{"set-password", "--hlep"}, "secret\n"},
        {{"set-password", "-h"}, "secret\n"},
        {{"set", "A\\B", "-1"}, ""},
        {{"get", "-x"}, ""},
        {{"export", "--no-secret"}, ""},
        {{"rekey", "--old"}, "a\nb\n"},
    };
    for (const Case& c : refused) {
        TProgramResult r = Tool(c.args, c.input);
        EXPECT_EQ(r.ExitCode, 1) << c.args.back();
        EXPECT_NE(r.Err.find("unknown option <" + c.args.back() + ">; put -- before"),
                  std::string::npos)
            << r.Err;
    }
    // Refused options never create the database file.
    EXPECT_FALSE(std::filesystem::exists(DatabaseFile())) << "a refused option stored something";
    // After "--" everything is an argument.
    ASSERT_EQ(Tool({"set", "--", "A\\B", "-1"}).ExitCode, 0);
    // After "--", "-1" was stored as text and get returns it.
    EXPECT_EQ(Tool({"get", "--", "A\\B"}).Out, "-1\n");
    ASSERT_EQ(Tool({"set-password", "--", "--help"}, "secret\n").ExitCode, 0);
    // set-password -- --help creates a node named --help, listed as a child of the root.
    EXPECT_NE(Tool({"list"}).Out.find("--help\\\n"), std::string::npos);
}

TEST_F(SettingsTool, CheckAppliesTheRulesOfThePrograms) {
    const std::string allAliases =
        "[Directories]\nHTMLTemplates=/t\nLogArchives=/a\nQueries=/q\nSchedulerData=/s\n"
        "[Filenames]\nLog=/l\nSevenZipDll=/usr/bin/7z\nCertificate=/c\n";
    std::string red = dir_.File("velmora-tw-import.red");
    testing_support::WriteFileText(red, allAliases);
    std::vector<std::string> env{"VELMORA_REDIRECTION_FILE=" + red};
    TProgramResult missing = Tool({"check"}, "", env);
    EXPECT_EQ(missing.ExitCode, 1);
    // Nothing has been set yet in this fresh folder, so the database is missing and check reports
    // it as an error.
    EXPECT_NE(missing.Out.find("error: settings database <" + DatabaseFile() + "> does not exist"),
              std::string::npos)
        << missing.Out;
    // A failing check must not also print that it passes.
    EXPECT_EQ(missing.Out.find("passes"), std::string::npos) << missing.Out;

    // Files in a folder that other users can write, refused by the programs as by check.
    std::string shared = dir_.File("shared");
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    // A configuration file and a redirection file inside the folder that every user can write.
    std::string conf = shared + "/velmora-tw-import.conf", sharedRed = shared + "/x.red";
    testing_support::WriteFileText(conf, "ArchivesKept=3\n");
    testing_support::WriteFileText(sharedRed, allAliases);
    // Creates the database so the remaining errors concern only the shared folder.
    ASSERT_EQ(Tool({"set", "A\\B", "x"}).ExitCode, 0);
    struct Case {
        std::vector<std::string> env;
        std::string message;
    } cases[] = {
        {{"VELMORA_CONFIG_FILE=" + conf, "VELMORA_REDIRECTION_FILE=" + red},
         "The configuration file <" + conf + "> is not used: the folder <" + shared +
             "> can be written by other users"},
        {{"VELMORA_REDIRECTION_FILE=" + sharedRed},
         "<" + sharedRed + "> (VELMORA_REDIRECTION_FILE) is not used: the folder <" + shared +
             "> can be written by other users"},
    };
    for (const Case& c : cases) {
        TProgramResult check = Tool({"check"}, "", c.env);
        EXPECT_EQ(check.ExitCode, 1) << c.message;
        EXPECT_NE(check.Out.find("error: "), std::string::npos) << check.Out;
        EXPECT_NE(check.Out.find(c.message), std::string::npos) << check.Out;
        std::vector<std::string> env = c.env;
        // The import program is run directly, not through Tool, so it gets this fixture's
        // configuration folder here, along with empty DISPLAY, WAYLAND_DISPLAY and
        // QT_QPA_PLATFORM.
        env.insert(env.end(), {"XDG_CONFIG_HOME=" + dir_.Path().string(),
                               "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
        TProgramResult task =
            RunProgram((testing_support::BuildDir() / "velmora-tw-import").string(),
                       {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"}, "", env, 60);
        // The task run refuses the same file with exit code 3 and "is not used", matching check's
        // rule.
        EXPECT_EQ(task.ExitCode, 3) << c.message;
        EXPECT_NE(task.Err.find("is not used"), std::string::npos) << task.Err;
    }
}

// A program started before rekey keeps the old pass phrase: it must not store a password the
// others cannot read.
TEST_F(SettingsTool, RekeyWithAnotherProgramOpenStopsItsPasswordWrites) {
    IqzSettingsPtr window = AppSettings();  // this process plays the window
    // Stores one password under the phrase configured before the rekey.
    window->SetAsString("SmtpConfig\\PasswordHex", ProtectPassword("mail secret"));
    window->SetAsString("SmtpConfig\\Server", "smtp.example");

    // --old-configured takes the old phrase from the configuration, so only the new phrase is read
    // from standard input.
    TProgramResult rekey = Tool({"rekey", "--old-configured"}, "new phrase\n");
    ASSERT_EQ(rekey.ExitCode, 0) << rekey.Err;
    EXPECT_NE(rekey.Out.find("1 stored passwords re-protected"), std::string::npos) << rekey.Out;
    // The warning names the database held open by this process's store.
    EXPECT_NE(
        rekey.Err.find("another program has the settings database <" + DatabaseFile() + "> open"),
        std::string::npos)
        << rekey.Err;

    // After the rekey this process may no longer store a password: the write fails with a message
    // asking to restart the program.
    std::string refusal = testing_support::ErrorOf(
        [&] { window->SetAsString("SmtpConfig\\PasswordHex", ProtectPassword("mail secret")); });
    EXPECT_NE(refusal.find("restart the program"), std::string::npos) << refusal;
    window->SetAsString("SmtpConfig\\Server", "smtp2.example");  // other settings still go
    std::string stored = TRegistryDatabase(DatabaseFile())
                             .ReadValue(AppSettingsRootPath() + "\\SmtpConfig", "PasswordHex")
                             ->Text;
    // The stored password is still the one rekey wrote, readable under the new phrase.
    EXPECT_EQ(UnprotectPassword(stored, "new phrase"), "mail secret");

    // The tool follows the configuration file: the old phrase is refused, the new one stores.
    EXPECT_EQ(Tool({"set-password", "Conn"}, "x\n").ExitCode, 1);
    std::string conf = dir_.File("new.conf");
    testing_support::WriteFileText(conf, "PasswordPassPhrase=new phrase\n");
    // With VELMORA_CONFIG_FILE naming PasswordPassPhrase=new phrase, the same command stores.
    TProgramResult set = Tool({"set-password", "Conn"}, "x\n", {"VELMORA_CONFIG_FILE=" + conf});
    EXPECT_EQ(set.ExitCode, 0) << set.Err;

    // Committed is done, whether or not the report can be written.
    TProgramResult full = Tool({"rekey"}, "new phrase\nthird\n", {}, "/dev/full");
    // Standard output is /dev/full, yet rekey exits 0 because the re-protection was already
    // committed.
    EXPECT_EQ(full.ExitCode, 0) << full.Err;
    stored = TRegistryDatabase(DatabaseFile())
                 .ReadValue(AppSettingsRootPath() + "\\SmtpConfig", "PasswordHex")
                 ->Text;
    // The password now unprotects under "third".
    EXPECT_EQ(UnprotectPassword(stored, "third"), "mail secret");
}

TEST_F(SettingsTool, RekeyRefusesAPhraseTheConfigurationCannotHoldAsGiven) {
    TRegValue value;
    value.Text = ProtectPassword("pw", "old phrase");
    TRegistryDatabase(DatabaseFile())
        .WriteValue(AppSettingsRootPath() + "\\Conn", "PasswordHex", value);
    std::string before = Export();
    struct Case {
        std::string phrase, message;
    } cases[] = {
        {" leading", "begins or ends with a blank"},
        {"trailing ", "begins or ends with a blank"},
        {"seventeen bytes!!", "17 bytes long, but only its first 16"},
        {"tab\there", "control character"},
    };
    for (const Case& c : cases) {
        TProgramResult r = Tool({"rekey"}, "old phrase\n" + c.phrase + "\n");
        EXPECT_EQ(r.ExitCode, 1) << c.phrase;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    }
    // None of the refused phrases changed the stored password.
    EXPECT_EQ(Export(), before);
    TProgramResult sixteen = Tool({"rekey"}, "old phrase\nsixteen bytes!!!\n");
    EXPECT_EQ(sixteen.ExitCode, 0) << sixteen.Err;
    // The phrase is recorded: the one it replaced no longer serves as the old one.
    TProgramResult wrong = Tool({"rekey"}, "old phrase\nnewer\n");
    // "old phrase" is refused now that the sixteen-byte phrase replaced it.
    EXPECT_EQ(wrong.ExitCode, 1);
}

TEST_F(SettingsTool, NoHomeFolderIsRefusedNotReplacedByASharedFolder) {
    // Runs the tool directly so both HOME and XDG_CONFIG_HOME are empty; it must refuse rather
    // than pick another folder for the database.
    TProgramResult r = RunProgram((testing_support::BuildDir() / "velmora-tw-settings").string(),
                                  {"set", "A\\B", "x"}, "", {"HOME=", "XDG_CONFIG_HOME="});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("HOME is not set"), std::string::npos) << r.Err;
}

}  // namespace
