// Behaviour both settings flavours share, run against each, plus what is particular to each.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/SettingsINI.h"
#include "common/SettingsRegistry.h"
#include "support/TestSupport.h"

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

// Pairs a name, which becomes the test name suffix, with a factory that builds a fresh store for
// each test, given that test's temporary folder.
struct TFlavour {
    const char* Name;
    std::function<IqzSettingsPtr(const TempDir&)> Make;
};

// Every shared test runs three times: against a registry database file, against an INI file on
// disk, and against an INI store given an empty file name, which ignores the folder.
const TFlavour kFlavours[] = {
    {"registry",
     [](const TempDir& dir) -> IqzSettingsPtr {
         auto db = std::make_shared<TRegistryDatabase>(dir.File("registry.db"));
         return std::make_shared<TqzSettingsRegistry>(db, "Software\\Test", "General");
     }},
    {"ini file",
     [](const TempDir& dir) -> IqzSettingsPtr {
         return std::make_shared<TqzSettingsINI>(dir.File("task.ini"), "General");
     }},
    {"ini in memory",
     [](const TempDir&) -> IqzSettingsPtr {
         return std::make_shared<TqzSettingsINI>("", "General");
     }},
};

class SettingsFlavours : public ::testing::TestWithParam<TFlavour> {
  protected:
    // dir_ is declared before store_, so it is built first and already exists when store_'s
    // initializer hands it to Make; swapping the two would pass the factory an unconstructed
    // folder.
    TempDir dir_;
    IqzSettingsPtr store_ = GetParam().Make(dir_);
};

INSTANTIATE_TEST_SUITE_P(All, SettingsFlavours, ::testing::ValuesIn(kFlavours),
                         [](const auto& info) {
                             // gtest test names may hold only letters, digits and underscores, so
                             // blanks become underscores: "ini file" gives the suffix "ini_file".
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST_P(SettingsFlavours, TypedValuesRoundTrip) {
    // Mixes CR LF and bare LF breaks with literal &013, &amp; and &010, the same forms the INI
    // flavour uses as escapes (see FileFormat), so a store that escapes or unescapes one time too
    // few or too many changes this text on the way back.
    const std::string multiLine = "first line\r\nsecond &013 line\nthird &amp; &010";
    struct Case {
        const char* path;
        TVariant value;
    };
    const Case cases[] = {
        {"Task\\Name", TVariant("plain")},
        {"Task\\Padded", TVariant("  outer blanks  ")},
        {"Task\\Quoted", TVariant("\"in quotes\"")},
        {"Task\\Lines", TVariant(multiLine)},
        {"Task\\Unicode", TVariant("Привет, ошибка")},
        {"Task\\Long", TVariant(std::string(10000, 'x') + "=end")},
        {"Task\\Count", TVariant(int64_t{-1234567890123})},
        {"Task\\Rate", TVariant(8.25)},
        {"Task\\Flag", TVariant(true)},
        {"Task\\Off", TVariant(false)},
        {"Other\\Deep\\When", TVariant(EncodeDateTime({2011, 3, 7, 14, 5, 0, 250}))},
    };
    // Every value is written before any is read, so each later write under Task or Other must
    // leave the earlier ones intact.
    for (const Case& c : cases) store_->SetValue(c.path, c.value);
    for (const Case& c : cases) {
        // GetValue falls back to its default when the stored value cannot become the default's
        // kind, so each default below has the kind of the expected value and a different content;
        // a match then proves the stored value was read, not the default.
        TVariant defaultValue = TVariant(std::string()).ConvertTo(TVariantKind::Text);
        switch (c.value.Kind()) {
            case TVariantKind::Integer:
                defaultValue = TVariant(int64_t{0});
                break;
            case TVariantKind::Float:
                defaultValue = TVariant(0.0);
                break;
            case TVariantKind::Boolean:
                // Using the opposite flag catches a silent fallback for both true and false, where
                // a fixed false default would hide it for the Off case.
                defaultValue = TVariant(!c.value.AsBoolean());
                break;
            case TVariantKind::DateTime:
                defaultValue = TVariant(TDateTime());
                break;
            default:
                break;
        }
        EXPECT_EQ(store_->GetValue(c.path, defaultValue), c.value) << c.path;
    }
    // The typed getters must reach the same values without any default, including the multi-line
    // text and a count beyond 32 bits.
    EXPECT_EQ(store_->GetAsString("Task\\Lines"), multiLine);
    EXPECT_EQ(store_->GetAsInteger("Task\\Count"), -1234567890123);
    EXPECT_TRUE(store_->GetAsBoolean("Task\\Flag"));
    EXPECT_DOUBLE_EQ(store_->GetAsFloat("Task\\Rate"), 8.25);
}

// Unlike TVariant::AsInteger, which throws on "abc", the stores never raise on a missing or
// unconvertible value and give the default or the getter's zero value instead.
TEST_P(SettingsFlavours, MissingOrUnconvertibleValuesGiveTheDefault) {
    EXPECT_EQ(store_->GetAsString("NoSuchKey\\Value"), "");
    EXPECT_EQ(store_->GetValue("NoSuchKey\\Value", TVariant(9943)), TVariant(9943));
    store_->SetAsString("Key\\Text", "abc");
    // "abc" cannot become an integer, so the integer default wins even though the key exists.
    EXPECT_EQ(store_->GetValue("Key\\Text", TVariant(9943)), TVariant(9943));
    EXPECT_EQ(store_->GetValue("Key\\Missing", TVariant("fallback")), TVariant("fallback"));
    EXPECT_EQ(store_->GetAsInteger("Key\\Text"), 0);
    EXPECT_FALSE(store_->GetAsBoolean("Key\\Text"));
    // A text that is no date reads as the zero date, and a text that is no blob reads as no blob.
    EXPECT_TRUE(store_->GetAsDateTime("Key\\Text").IsZero());
    EXPECT_FALSE(store_->GetAsBlob("Key\\Text").has_value());
    EXPECT_TRUE(store_->GetChildNodes("NoSuchKey").empty());
    EXPECT_TRUE(store_->GetValueNames("NoSuchKey").empty());
}

// A midnight date keeps only its date part in the stored text, so 2010-12-31 00:00 reads back as
// "12/31/2010".
TEST_P(SettingsFlavours, DatesKeepTheirStoredTextForm) {
    TDateTime midnight = EncodeDate(2010, 12, 31);
    store_->SetAsDateTime("Dates\\Midnight", midnight);
    EXPECT_EQ(store_->GetAsString("Dates\\Midnight"), "12/31/2010");
    EXPECT_EQ(store_->GetAsDateTime("Dates\\Midnight"), midnight);
    // Month 13, day 45 and a letter in the year each make the text invalid, so it reads as the
    // zero date.
    store_->SetAsString("Dates\\Bad", "13/45/20x1");
    EXPECT_TRUE(store_->GetAsDateTime("Dates\\Bad").IsZero());
    // The zero date is written through DateToText as empty text and must read back as zero.
    store_->SetAsDateTime("Dates\\Zero", TDateTime());
    EXPECT_TRUE(store_->GetAsDateTime("Dates\\Zero").IsZero());
}

TEST_P(SettingsFlavours, BlobsRoundTripAndNoBlobDeletesThem) {
    // Zeros, 0xFF and CR LF would be cut or changed by a store that handled the blob as plain
    // text.
    TBytes bytes = {0, 1, 2, 0xFF, '\r', '\n', 0};
    store_->SetAsBlob("Data\\Blob", bytes);
    EXPECT_EQ(store_->GetAsBlob("Data\\Blob"), bytes);
    EXPECT_EQ(store_->GetValue("Data\\Blob", TVariant(TBytes{})), TVariant(bytes));
    TBytes other = {9, 8, 7};
    store_->SetAsBlob("Data\\Blob", other);
    EXPECT_EQ(store_->GetAsBlob("Data\\Blob"), other);
    // nullopt removes the blob: a later read gives no value at all, not an empty array.
    store_->SetAsBlob("Data\\Blob", std::nullopt);
    EXPECT_FALSE(store_->GetAsBlob("Data\\Blob").has_value());
}

TEST_P(SettingsFlavours, NodesListDeleteAndClear) {
    store_->SetAsString("Root\\A\\Value1", "1");
    store_->SetAsString("Root\\A\\X\\Deep", "2");
    store_->SetAsString("Root\\B\\Value2", "3");
    store_->SetAsString("Root\\Top", "4");
    store_->SetAsString("Rooted\\Other", "5");  // shares a prefix with Root, not a child

    // Only direct child nodes are listed, so X under A is not, and Top is a value, not a node.
    EXPECT_EQ(store_->GetChildNodes("Root"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(store_->GetValueNames("Root"), std::vector<std::string>{"Top"});
    EXPECT_EQ(store_->GetAsString("root\\a\\VALUE1"), "1");  // names ignore case

    // DeleteNode removes A together with its whole subtree, X\Deep included, while sibling B
    // stays.
    store_->DeleteNode("Root\\A");
    EXPECT_EQ(store_->GetChildNodes("Root"), std::vector<std::string>{"B"});
    EXPECT_EQ(store_->GetAsString("Root\\A\\X\\Deep"), "");
    EXPECT_EQ(store_->GetAsString("Root\\B\\Value2"), "3");

    // ClearNode empties Root of both nodes and values; Rooted only shares the prefix and keeps its
    // value.
    store_->ClearNode("Root");
    EXPECT_TRUE(store_->GetChildNodes("Root").empty());
    EXPECT_TRUE(store_->GetValueNames("Root").empty());
    EXPECT_EQ(store_->GetAsString("Rooted\\Other"), "5");

    store_->SetAsString("Root\\Gone", "x");
    store_->DeleteValue("Root\\Gone");
    EXPECT_EQ(store_->GetAsString("Root\\Gone"), "");
}

// In the registry, writing empty text deletes the value: a missing key is not created for it, and
// an existing key stays but loses the value.
TEST(SettingsRegistry, EmptyTextDeletesAndCreatesNoKey) {
    TempDir dir;
    auto db = std::make_shared<TRegistryDatabase>(dir.File("registry.db"));
    TqzSettingsRegistry store(db, "Software\\Test");
    store.SetAsString("Fresh\\Value", "");
    EXPECT_FALSE(db->KeyExists("Software\\Test\\Fresh"));
    store.SetAsString("Kept\\Value", "x");
    store.SetAsString("Kept\\Value", "");
    EXPECT_TRUE(db->KeyExists("Software\\Test\\Kept"));
    EXPECT_FALSE(db->ReadValue("Software\\Test\\Kept", "Value").has_value());
}

TEST(SettingsRegistry, BooleansAreOneAndZeroAndDwordsAreRead) {
    TempDir dir;
    auto db = std::make_shared<TRegistryDatabase>(dir.File("registry.db"));
    TqzSettingsRegistry store(db, "Software\\Test");
    store.SetAsBoolean("Flags\\On", true);
    // The registry stores true as the text "1", where the INI file writes "True".
    EXPECT_EQ(db->ReadValue("Software\\Test\\Flags", "On")->Text, "1");
    EXPECT_TRUE(store.GetAsBoolean("Flags\\On"));

    TRegValue dword;
    dword.Type = TRegValueType::Dword;
    // 4000000000 is above the signed 32-bit limit of 2147483647, so the expected results show the
    // DWORD is read as unsigned into a 64-bit integer and not turned negative.
    dword.Number = 4000000000u;
    db->WriteValue("Software\\Test\\Flags", "Number", dword);
    EXPECT_EQ(store.GetAsInteger("Flags\\Number"), 4000000000);
    EXPECT_EQ(store.GetAsString("Flags\\Number"), "4000000000");
    // A value that is not binary is no blob.
    EXPECT_FALSE(store.GetAsBlob("Flags\\Number").has_value());
}

TEST(SettingsRegistry, DatabaseIsPrivateAndFollowsXdgConfigHome) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    std::string file = TRegistryDatabase::DefaultFileName();
    // With XDG_CONFIG_HOME set, the default database is the file registry.db in a Quillon folder
    // under it.
    EXPECT_EQ(file, dir.File("Quillon/registry.db"));
    AppSettings()->SetAsString("GUIOptions\\Seen", "yes");
    EXPECT_EQ(AppSettings()->GetAsString("guioptions\\seen"), "yes");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Masking with 0777 drops the file type bits from st_mode, leaving only the permission bits:
    // 0600 for the file and 0700 for its folder, both limited to the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.File("Quillon").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    TRegistryDatabase db(file);
    // The lookup with the lowercase path in the test above still finds the value, written under
    // the application root path plus GUIOptions.
    EXPECT_TRUE(
        db.ReadValue("Software\\Quillon\\velmora-tw-import\\2\\Advanced\\GUIOptions", "Seen"));
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(SettingsRegistry, ApplicationRootEndsInVersionAndSuffix) {
    EXPECT_EQ(AppSettingsRootPath(), "Software\\Quillon\\velmora-tw-import\\2\\Advanced");
}

TEST(SettingsRegistry, CorruptDatabaseFailsReadsAndWritesByNameAndKeepsTheFile) {
    TempDir dir;
    std::string file = dir.File("registry.db");
    // 8192 bytes of 'x' are not a readable database.
    std::string garbage(8192, 'x');
    WriteFileText(file, garbage);
    auto db = std::make_shared<TRegistryDatabase>(file);
    TqzSettingsRegistry store(db, "Software\\Test");
    // Never the default: a window that read it would save defaults over the operator's tree.
    try {
        store.GetValue("A\\B", TVariant(5));
        FAIL() << "a read of a corrupt database must fail";
    } catch (const ESettingsDatabaseError& e) {
        // The read error names the database file inside angle brackets.
        EXPECT_NE(e.Message().find("<" + file + ">"), std::string::npos) << e.Message();
    }
    // Listing the root node fails too, and CheckIntegrity reports the damage directly.
    EXPECT_THROW(store.GetChildNodes(""), ESettingsDatabaseError);
    EXPECT_THROW(db->CheckIntegrity(), ESettingsDatabaseError);
    try {
        store.SetAsString("A\\B", "value");
        FAIL() << "a write to a corrupt database must fail";
    } catch (const EqzException& e) {
        EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
    }
    // Failed reads and writes leave the corrupt file exactly as it was.
    EXPECT_EQ(ReadFileText(file), garbage);
}

TEST(SettingsINI, FileFormat) {
    TempDir dir;
    std::string file = dir.File("task.ini");
    // "General" prefixes every section: node Task goes to [General.Task], and a value with no node
    // goes to [General].
    TqzSettingsINI store(file, "General");
    store.SetAsString("Task\\Name", "Nightly import");
    store.SetAsString("Task\\Padded", " x ");
    store.SetAsString("Task\\Lines", "a\r\nb & c");
    store.SetAsString("Task\\Empty", "");
    store.SetAsBoolean("Top", true);
    // Outer blanks are kept by quoting, CR, LF and & become &013, &010 and &038, a boolean becomes
    // True, empty text is kept as "Empty=", and a blank line separates sections.
    EXPECT_EQ(ReadFileText(file),
              "[General.Task]\nName=Nightly import\nPadded=\" x \"\nLines=a&013&010b &038 c\n"
              "Empty=\n\n[General]\nTop=True\n");
    EXPECT_EQ(store.GetValueNames("Task"),
              (std::vector<std::string>{"Name", "Padded", "Lines", "Empty"}));
}

TEST(SettingsINI, ReadsTextWrittenByOthers) {
    TempDir dir;
    std::string file = dir.File("task.ini");
    // Section names match regardless of case, so [general.task] adds Later to the same node;
    // blanks around names and values are trimmed, quotes are removed with their inner blanks kept,
    // "1" reads as true and the unknown &x stays literal.
    WriteFileText(file,
                  "; comment\r\n[General.Task]\r\n  Name = \"  spaced \" \r\nFlag=1\r\n"
                  "Text=a &013 b &x c\r\n[general.task]\r\nLater=2\r\n");
    TqzSettingsINI store(file, "General");
    EXPECT_EQ(store.GetAsString("Task\\Name"), "  spaced ");
    // A byte order mark before the first section, as some editors write it.
    std::string bom = dir.File("bom.ini");
    // The three bytes are the UTF-8 byte order mark.
    WriteFileText(bom, "\xEF\xBB\xBF[General.Task]\r\nName=x\r\n");
    EXPECT_EQ(TqzSettingsINI(bom, "General").GetAsString("Task\\Name"), "x");
    EXPECT_TRUE(store.GetAsBoolean("Task\\Flag"));
    // A lone &013 turns into a lone CR, and &x is left as it is.
    EXPECT_EQ(store.GetAsString("Task\\Text"), "a \r b &x c");
    EXPECT_EQ(store.GetAsString("Task\\Later"), "2");
}

TEST(SettingsINI, BlobSideFiles) {
    TempDir dir;
    std::string file = dir.File("task.ini");
    TqzSettingsINI store(file, "General");
    store.SetAsBlob("Data\\Blob", TBytes{1, 2, 3});
    // The INI keeps a blob in a side file next to it and stores only that file's name as the
    // value.
    std::string name = store.GetAsString("Data\\Blob");
    ASSERT_TRUE(IsBlobFileName(name)) << name;
    EXPECT_TRUE(std::filesystem::exists(dir.File(name)));
    store.SetAsBlob("Data\\Blob", TBytes{4});
    // Rewriting the blob reuses the same side file name.
    EXPECT_EQ(store.GetAsString("Data\\Blob"), name);
    store.SetAsBlob("Data\\Blob", std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir.File(name)));
    EXPECT_EQ(store.GetAsString("Data\\Blob"), "");

    store.SetAsBlob("Data\\Sub\\Blob", TBytes{5});
    std::string sub = store.GetAsString("Data\\Sub\\Blob");
    // Deleting the Data node also deletes the side file of the nested Sub blob, which leaves the
    // INI file empty.
    store.DeleteNode("Data");
    EXPECT_FALSE(std::filesystem::exists(dir.File(sub)));
    EXPECT_EQ(ReadFileText(file), "");
}

TEST(SettingsINI, BlobNamesNeverLeaveTheFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "task");
    WriteFileText(dir.File("victim.blob"), "keep");
    std::string escape = "../victim.blob";
    // The 14-character "../victim.blob" gets 23 leading dots, giving 37 characters that still end
    // in .blob and point one folder up, to victim.blob.
    escape = std::string(37 - escape.size(), '.') + escape;  // 37 characters, ends in .blob
    WriteFileText(dir.File("task/task.ini"), "[Data]\nBlob=" + escape + "\n");
    // With an empty prefix, the section [Data] is read as node Data.
    TqzSettingsINI store(dir.File("task/task.ini"), "");
    EXPECT_FALSE(store.GetAsBlob("Data\\Blob").has_value());
    store.DeleteNode("Data");
    EXPECT_EQ(ReadFileText(dir.File("victim.blob")), "keep");
}

TEST(SettingsINI, SeesChangesOfAnotherWriterAndKeepsThem) {
    TempDir dir;
    std::string file = dir.File("task.ini");
    TqzSettingsINI first(file, "General");
    TqzSettingsINI second(file, "General");
    first.SetAsString("Run\\A", "1");
    // The second store sees the first's write without being reopened, so each read takes in the
    // file's current content.
    EXPECT_EQ(second.GetAsString("Run\\A"), "1");
    second.SetAsString("Run\\B", "2");
    first.SetAsString("Run\\C", "3");
    // A, B and C are all present, so each write merges with what the other writer already saved
    // instead of overwriting the file with its own copy.
    EXPECT_EQ(second.GetValueNames("Run"), (std::vector<std::string>{"A", "B", "C"}));
    // No temporary files are left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    // Only task.ini remains in the folder.
    EXPECT_EQ(files, 1);
}

TEST(SettingsINI, UnwritableFileFallsBackToMemoryAndNeverRaises) {
    // The folder does not exist, so the file cannot be written.
    TqzSettingsINI store("/nonexistent-folder/sub/task.ini", "General");
    EXPECT_NO_THROW(store.SetAsString("A\\B", "kept in memory"));
    EXPECT_EQ(store.GetAsString("A\\B"), "kept in memory");
    // Names that would break the file's lines are refused, silently.
    TqzSettingsINI memory("", "");
    // With an empty prefix, a value without a node has no section, and a name holding '=' would
    // break its line; both are refused, so no node appears.
    EXPECT_NO_THROW(memory.SetAsString("Value", "no section"));
    EXPECT_NO_THROW(memory.SetAsString("S\\Key=x", "bad key"));
    EXPECT_TRUE(memory.GetChildNodes("").empty());
}

}  // namespace
