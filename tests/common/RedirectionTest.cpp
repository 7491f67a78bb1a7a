/*
 * Tests redirection files, which map aliases to directories and file names. Covered are loading a
 * file, expansion of %alias% references and predefined folders, exact error messages and exception
 * types, the dump listing and duplicate detection. Also covered is how ModuleRedirectionFileName
 * finds a program's file in the start directory, beside the program or in an installed share
 * folder. Files that other users could write are refused, and VELMORA_REDIRECTION_FILE points
 * Redirection() at a chosen file; each test that sets an environment variable unsets it again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "common/Guid.h"
#include "common/Redirection.h"
#include "support/TestSupport.h"

using testing_support::TempDir;
using testing_support::WriteFileText;
namespace fs = std::filesystem;

namespace {

// The folder of the running test program, which %AppDir% expands to.
std::string AppDir() {
    return fs::path(ExecutablePath()).parent_path().string();
}

// Every call writes the same test.red in dir, so each load replaces the previous text.
std::shared_ptr<TRedirectionFile> Load(const TempDir& dir, const std::string& text) {
    std::string file = dir.File("test.red");
    WriteFileText(file, text);
    return TRedirectionFile::CreateFromFile(file);
}

// A byte order mark is skipped, spaces around the name and value are trimmed, and section names
// ignore case. %thisdir% is the folder of the file, %LocalAppDataDir% follows XDG_DATA_HOME,
// %BASE% finds Base ignoring case, and "%%" gives one "%".
TEST(Redirection, ExpandsAliasesAndPredefinedFolders) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", "/data/home/", 1);
    // Editors on other systems begin the file with a byte order mark.
    auto red = Load(dir,
                    "\xEF\xBB\xBF[Directories]\n"
                    "Templates=%AppDir%/Templates\n"
                    "Here = %thisdir% \n"
                    "Base=%LocalAppDataDir%/velmora\n"
                    "Tasks=%BASE%/tasks/\n"
                    "Percent=/a%%b\n"
                    "Log=/first\n"
                    "LOG=/second\n"
                    "[filenames]\n"
                    "Log=%Tasks%user.log\n"
                    "Seven=/usr/bin/7z\n");
    struct Case {
        std::string alias;
        std::string expected;
    };
    // Directories always end in one "/": Tasks already ends in one and gets no second, and
    // "/data/home/" plus "/velmora" gives a single separator.
    const Case directories[] = {
        {"Templates", AppDir() + "/Templates/"},
        {"here", dir.Path().string() + "/"},
        {"Tasks", "/data/home/velmora/tasks/"},
        {"Percent", "/a%b/"},
        {"log", "/first/"},  // lookups ignore case and find the first
    };
    for (const Case& c : directories) EXPECT_EQ(red->GetDirectory(c.alias), c.expected) << c.alias;
    EXPECT_EQ(red->GetFilename("LOG"), "/data/home/velmora/tasks/user.log");
    std::vector<std::string> fileset;
    // The redirection file itself comes first, then each expanded file name in file order.
    red->GetFileset(fileset);
    EXPECT_EQ(fileset,
              (std::vector<std::string>{dir.File("test.red"), "/data/home/velmora/tasks/user.log",
                                        "/usr/bin/7z"}));
    ::unsetenv("XDG_DATA_HOME");
}

// Unknown aliases, circular references and an unterminated "%" report the text parsed so far, as
// shown. A directory that is empty or only spaces after expansion is an error rather than
// expanding to the root "/".
TEST(Redirection, ErrorsAndTheirMessages) {
    TempDir dir;
    auto red = Load(dir,
                    "[Directories]\n"
                    "Unknown=%Nowhere%/x\n"
                    "A=%B%/a\n"
                    "B=%A%/b\n"
                    "Open=/x/%ends\n"
                    "Trailing=/x/%\n"
                    "Empty=\n"
                    "Blank=%Empty%  \n"
                    "[Filenames]\n"
                    "File=%Unknown%/f\n");
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {[&] { red->GetDirectory("Unknown"); },
         "Redirection: syntax error: Cannot expand <%Nowhere%>"},
        {[&] { red->GetDirectory("A"); }, "Redirection: circular reference encountered: <A,B,A>"},
        {[&] { red->GetDirectory("Open"); },
         "Redirection: syntax error while parsing </x/%ends>.\r\nStopped after </x/>"},
        {[&] { red->GetDirectory("Trailing"); },
         "Redirection: syntax error while parsing </x/%>.\r\nStopped after </x/>"},
        {[&] { red->GetDirectory("Missing"); },
         "Cannot find redirection for directory alias <Missing>"},
        // Never the root folder.
        {[&] { red->GetDirectory("Empty"); }, "Redirection: directory alias <Empty> is empty"},
        {[&] { red->GetDirectory("Blank"); }, "Redirection: directory alias <Blank> is empty"},
        {[&] { red->GetFilename("Missing"); }, "Cannot find redirection for file alias <Missing>"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ERedirectionError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // A circular reference is a syntax error and a missing alias a not-found error, both caught
    // above as ERedirectionError.
    EXPECT_THROW(red->GetDirectory("A"), ERedirectionSyntaxError);
    EXPECT_THROW(red->GetDirectory("Missing"), ERedirectionNotFound);

    std::vector<std::string> dump;
    red->Dump(dump);
    // Two section headers plus eight entries make ten lines; an entry that fails to expand shows
    // its error text in place of a value.
    ASSERT_EQ(dump.size(), 10u);
    EXPECT_EQ(dump[0], "[Directories]");
    EXPECT_EQ(dump[1], "Unknown=ошибка Redirection: syntax error: Cannot expand <%Nowhere%>");
    EXPECT_EQ(dump[8], "[Filenames]");
}

// Duplicate directory aliases are found even when spacing differs and are reported with both lines
// as written. For file names a repeat with the same case is refused but one differing only in case
// loads, although lookups ignore case.
TEST(Redirection, DuplicatesAndMissingFiles) {
    TempDir dir;
    try {
        Load(dir, "[Directories]\nA=/one\nB=/b\nA = /two\n");
        FAIL();
    } catch (const ERedirectionDuplicateDirectory& e) {
        EXPECT_EQ(e.Message(), "<A=/one> and <A = /two>");
    }
    EXPECT_THROW(Load(dir, "[Filenames]\nF=/one\nF=/two\n"), ERedirectionDuplicateFileName);
    EXPECT_NO_THROW(Load(dir, "[Filenames]\nLog=/one\nLOG=/two\n"));
    try {
        TRedirectionFile::CreateFromFile(dir.File("none.red"));
        FAIL();
    } catch (const ERedirectionFileNotFound& e) {
        EXPECT_EQ(e.Message(), "Cannot find redirection file <" + dir.File("none.red") + ">");
    }
}

// The search tries the start directory first, then the file beside the module, and names both when
// neither exists. The unique name keeps the test clear of other files in the current directory,
// and the copy there is removed at the end because it lies outside the temporary folder.
TEST(Redirection, FileInTheStartDirectoryWins) {
    TempDir dir;
    std::string name = "redirection-test-" + GetUniqueID();
    std::string module = dir.File(name);
    std::string beside = module + ".red";
    std::string inStart = (fs::current_path() / (name + ".red")).string();
    try {
        ModuleRedirectionFileName(module);
        ADD_FAILURE();
    } catch (const ERedirectionFileNotFound& e) {
        EXPECT_NE(e.Message().find("Cannot find redirection file for " + name + " (<" + inStart +
                                   "> nor <" + beside + ">"),
                  std::string::npos)
            << e.Message();
    }
    WriteFileText(beside, "[Directories]\n");
    EXPECT_EQ(ModuleRedirectionFileName(module), beside);
    WriteFileText(inStart, "[Directories]\n");
    EXPECT_EQ(ModuleRedirectionFileName(module), inStart);
    fs::remove(inStart);
}

TEST(Redirection, ShippedFileNamesEveryAlias) {
    // Loads the file placed in the build directory and checks that each alias the program uses
    // resolves to something; Queries points into the source tree.
    fs::path shipped = testing_support::BuildDir() / "velmora-tw-import.red";
    ::setenv("VELMORA_REDIRECTION_FILE", shipped.c_str(), 1);
    IRedirectionPtr red = Redirection();
    ::unsetenv("VELMORA_REDIRECTION_FILE");
    for (const char* alias : {"HTMLTemplates", "LogArchives", "Queries", "SchedulerData"})
        EXPECT_FALSE(red->GetDirectory(alias).empty()) << alias;
    for (const char* alias : {"Log", "SevenZipDll", "Certificate"})
        EXPECT_FALSE(red->GetFilename(alias).empty()) << alias;
    EXPECT_EQ(red->GetDirectory("Queries"),
              (testing_support::SourceDir() / "data/queries/").string());
}

}  // namespace

namespace {

// From prefix/bin/<name> the lookup reaches prefix/share/velmora-tw-import/<name>.red; canonical
// paths are compared so different spellings of the same file match, and %ThisDir% expands to the
// folder of the found file.
TEST(Redirection, InstalledCopyIsFoundFromTheProgramFolder) {
    TempDir prefix;
    fs::create_directories(prefix.Path() / "bin");
    fs::create_directories(prefix.Path() / "share/velmora-tw-import");
    std::string name = "redirection-test-" + GetUniqueID();
    std::string installed = (prefix.Path() / "share/velmora-tw-import" / (name + ".red")).string();
    WriteFileText(installed, "[Directories]\nQueries=%ThisDir%/queries\n");
    std::string found = ModuleRedirectionFileName((prefix.Path() / "bin" / name).string());
    EXPECT_EQ(fs::canonical(found), fs::canonical(installed));
    EXPECT_EQ(TRedirectionFile::CreateFromFile(found)->GetDirectory("Queries"),
              fs::path(found).parent_path().string() + "/queries/");
}

// A redirection file decides which programs run: never one other users can have written.
TEST(Redirection, FilesOthersCanWriteAreNotUsed) {
    TempDir dir;
    fs::create_directory(dir.File("shared"));
    // fs::perms::all makes the folder writable by everyone, so the file in it is refused with a
    // message naming the folder.
    fs::permissions(dir.File("shared"), fs::perms::all);
    WriteFileText(dir.File("shared/prog-untrusted.red"), "[Filenames]\nSevenZipDll=/tmp/evil\n");
    try {
        ModuleRedirectionFileName(dir.File("shared/prog-untrusted"));
        FAIL();
    } catch (const ERedirectionFileNotFound& e) {
        EXPECT_NE(e.Message().find("not used: the folder <" + dir.File("shared") +
                                   "> can be written by other users"),
                  std::string::npos)
            << e.Message();
    }
    std::string own = dir.File("own.red");
    WriteFileText(own, "[Filenames]\nSevenZipDll=/usr/bin/7z\n");
    // Group write permission alone makes Redirection() raise ERedirectionInvalid; once it is
    // removed the same file loads.
    fs::permissions(own, fs::perms::group_write, fs::perm_options::add);
    ::setenv("VELMORA_REDIRECTION_FILE", own.c_str(), 1);
    EXPECT_THROW(Redirection(), ERedirectionInvalid);
    fs::permissions(own, fs::perms::group_write, fs::perm_options::remove);
    EXPECT_EQ(Redirection()->GetFilename("SevenZipDll"), "/usr/bin/7z");
    ::unsetenv("VELMORA_REDIRECTION_FILE");
}

}  // namespace
