/*
 * Tests saving, loading, describing and logging the time clock import options and the per-company
 * consolidated database flag. Options are written under a settings node and read back through
 * TqzSettingsINI. The database type passed to the loader selects which keys the labor and numeric
 * mappings come from, and stored values are checked as they are read. The description and log
 * tests pin the exact CR LF text, the context names and their order.
 */
#include <gtest/gtest.h>

#include "ConversionTestSupport.h"
#include "RecordingLog.h"
#include "common/Exceptions.h"
#include "common/SettingsINI.h"
#include "timeclock/import/TCImportOptions.h"

namespace {

using import_testing::Codes;
using testing_support::TRecordingLog;

// Backslashes separate key levels; the options are stored in a sub key below this node.
const char* const kNode = "PerClientSettings\\1\\PerCompanySettings\\11";

// Every option is set away from its default. Branch codes hold a comma, a space and quotes to test
// how list items are stored. Type 1 uses named fields and the home department id; type 0 uses
// one-letter fields and a two-line numeric mapping.
TTCImportOptions SampleOptions(int databaseType) {
    TTCImportOptions options;
    options.EEFilter.Kind = 1;
    options.EEFilter.BranchCodes = Codes({"NORTH, EAST", "SOUTH \"B\"", "W"});
    options.EEFilter.DepartmentCodes = Codes({"D1"});
    options.Summarize = true;
    options.RateImport = 3;
    options.LaborMapping.DatabaseType = databaseType;
    options.LaborMapping.DepartmentField = databaseType == 1 ? kHomeDepartmentFieldId : "D";
    options.LaborMapping.JobField = databaseType == 1 ? "Job" : "X";
    options.LaborMapping.WorkCompField = databaseType == 1 ? "WC" : "Z";
    options.NumericMapping = databaseType == 1 ? "Miles=E10" : "I=E10\r\nK=E11";
    options.AllowImportToBatchesWithUserEarningLines = true;
    options.AutoImportJobCodes = true;
    return options;
}

void ExpectSame(const TTCImportOptions& a, const TTCImportOptions& b) {
    EXPECT_EQ(a.EEFilter.Kind, b.EEFilter.Kind);
    EXPECT_EQ(a.EEFilter.BranchCodes.Items(), b.EEFilter.BranchCodes.Items());
    EXPECT_EQ(a.EEFilter.DepartmentCodes.Items(), b.EEFilter.DepartmentCodes.Items());
    EXPECT_EQ(a.Summarize, b.Summarize);
    EXPECT_EQ(a.RateImport, b.RateImport);
    // The labor mappings are compared with operator== inside EXPECT_TRUE rather than with
    // EXPECT_EQ.
    EXPECT_TRUE(a.LaborMapping == b.LaborMapping);
    EXPECT_EQ(a.NumericMapping, b.NumericMapping);
    EXPECT_EQ(a.AllowImportToBatchesWithUserEarningLines,
              b.AllowImportToBatchesWithUserEarningLines);
    EXPECT_EQ(a.AutoImportJobCodes, b.AutoImportJobCodes);
}

TEST(TCImportOptionsTest, SaveAndLoadKeepEverything) {
    for (int type : {0, 1}) {
        TqzSettingsINI settings("", "Test");
        TTCImportOptions saved = SampleOptions(type), loaded;
        SaveTCImportOptions(saved, settings, kNode);
        // The loader must get the same database type the options were saved with for the mappings
        // to come back.
        LoadTCImportOptions(settings, kNode, type, loaded);
        ExpectSame(loaded, saved);
    }
    // Without a node the options sit at the top.
    TqzSettingsINI settings("", "Test");
    SaveTCImportOptions(SampleOptions(0), settings, "");
    // With an empty node the key path starts at the options key itself; "X" is the type 0 sample's
    // job field.
    EXPECT_EQ(settings.GetAsString("SwipeClockOptions\\LaborMapping\\JobField"), "X");
}

TEST(TCImportOptionsTest, TheDatabaseTypeChoosesTheKeys) {
    TqzSettingsINI settings("", "Test");
    SaveTCImportOptions(SampleOptions(1), settings, kNode);
    TTCImportOptions loaded;
    // Loading type 1 data as type 0 finds none of the mapping keys, so the labor mapping is
    // default and the numeric mapping empty.
    LoadTCImportOptions(settings, kNode, 0, loaded);
    EXPECT_TRUE(loaded.LaborMapping == TSwipeClockLaborMapping());
    EXPECT_EQ(loaded.NumericMapping, "");
    SaveTCImportOptions(SampleOptions(0), settings, "Other");
    LoadTCImportOptions(settings, "Other", 1, loaded);
    // Type 0 data loaded as type 1 leaves the job field empty, but DatabaseType is taken from the
    // argument.
    EXPECT_EQ(loaded.LaborMapping.JobField, "");
    EXPECT_EQ(loaded.LaborMapping.DatabaseType, 1);
    // Only types 0 and 1 are accepted.
    EXPECT_THROW(LoadTCImportOptions(settings, kNode, 2, loaded), EAssertionFailed);
}

TEST(TCImportOptionsTest, StoredValuesAreCheckedWhenRead) {
    TqzSettingsINI settings("", "Test");
    std::string p = std::string(kNode) + "\\SwipeClockOptions\\";
    // Raw values are written directly, so the loader's checks can be seen: Kind 3 and RateImport 4
    // read as 0, "A,B,A" reads as A and B in first-seen order, "Xylophone" reads as "X", and "Q"
    // and "s" read as empty.
    settings.SetAsInteger(p + "EEFilter\\Kind", 3);
    settings.SetAsInteger(p + "RateImport", 4);
    settings.SetAsString(p + "EEFilter\\BranchCodes", "A,B,A");
    settings.SetAsString(p + "LaborMapping\\JobField", "Xylophone");
    settings.SetAsString(p + "LaborMapping\\ShiftField", "Q");
    settings.SetAsString(p + "LaborMapping\\TeamField", "s");
    // Older per-letter key: with no newer value present, it becomes the single mapping line
    // "J=E07".
    settings.SetAsString(p + "NumericMapping\\JEdCode", "E07");
    TTCImportOptions loaded;
    LoadTCImportOptions(settings, kNode, 0, loaded);
    EXPECT_EQ(loaded.EEFilter.Kind, 0);
    EXPECT_EQ(loaded.RateImport, 0);
    EXPECT_EQ(loaded.EEFilter.BranchCodes.Items(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(loaded.LaborMapping.JobField, "X");
    EXPECT_EQ(loaded.LaborMapping.ShiftField, "");
    EXPECT_EQ(loaded.LaborMapping.TeamField, "");  // letters are matched as stored
    // Only the older value exists: one line for J.
    EXPECT_EQ(loaded.NumericMapping, "J=E07");
    // Once the newer value exists it wins, even when empty.
    settings.SetAsString(p + "Classic\\NumericMapping", "");
    LoadTCImportOptions(settings, kNode, 0, loaded);
    EXPECT_EQ(loaded.NumericMapping, "");
}

// Defaults leave out the employee filter and the labor and numeric mapping sections entirely.
TEST(TCImportOptionsTest, Descriptions) {
    TTCImportOptions defaults;
    EXPECT_EQ(DescribeTCImportOptions(defaults),
              "Summarize: False\r\n"
              "Rate Import: Use TimeWorks rates\r\n"
              "Allow import to batches that already have checks with earnings: False\r\n"
              "Auto import job codes: False\r\n");
    TTCImportOptions options = SampleOptions(1);
    // Branch codes are joined with ", ", the home department id shows as "<Home Department>", and
    // "Miles=E10" becomes "Miles E/D Code: E10".
    EXPECT_EQ(DescribeTCImportOptions(options),
              "Summarize: True\r\n"
              "Rate Import: Use Velmora E/D rate override\r\n"
              "Employee filter: Branches: NORTH, EAST, SOUTH \"B\", W\r\n"
              "Labor mapping:\r\n"
              "  Department field: <Home Department>\r\n"
              "  Job field: Job\r\n"
              "  Workers's compensation code field: WC\r\n"
              "Numeric mapping:\r\n"
              "  Miles E/D Code: E10\r\n"
              "Allow import to batches that already have checks with earnings: True\r\n"
              "Auto import job codes: True\r\n");
    // Kind 1 lists branches, 2 lists departments, and 0 means no filter.
    options.EEFilter.Kind = 2;
    EXPECT_EQ(EEFilterToStr(options), "Departments: D1");
    options.EEFilter.Kind = 0;
    EXPECT_EQ(EEFilterToStr(options), "No filter");
    const char* rates[] = {"Use TimeWorks rates", "Use Velmora D/B/D/T rate override",
                           "Use Velmora employee pay rates", "Use Velmora E/D rate override"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DescribeRateImportOption(i), std::string("Rate Import: ") + rates[i]);
    // Rate import options run from 0 to 3; 4 fails an assertion.
    EXPECT_THROW(RateImportOptionText(4), EAssertionFailed);
}

TEST(TCImportOptionsTest, LogListsEveryOption) {
    TRecordingLog log;
    LogTCImportOptions(log.Logger(), SampleOptions(1));
    std::vector<std::string> names;
    // Comparing with a vector relies on Context giving names in the order they were logged; every
    // labor mapping field is listed, even the empty ones.
    for (const auto& [name, value] : log.Context()) names.push_back(name);
    EXPECT_EQ(
        names,
        (std::vector<std::string>{
            "Summarize", "Rate Import", "Employee filter", "Labor mapping - division field",
            "Labor mapping - branch field", "Labor mapping - department field",
            "Labor mapping - team field", "Labor mapping - job field",
            "Labor mapping - shift field", "Labor mapping - race code field",
            "Labor mapping - worker's compensation code field", "Numeric mapping - Miles E/D Code",
            "Allow import to batches that already have checks with earnings",
            "Auto import job codes"}));
    EXPECT_EQ(log.ContextValue("Labor mapping - department field"), "<Home Department>");
    EXPECT_EQ(log.ContextValue("Numeric mapping - Miles E/D Code"), "E10");
    EXPECT_EQ(log.ContextValue("Summarize"), "True");
}

TEST(TCImportOptionsTest, ConsolidatedDatabaseSetting) {
    TqzSettingsINI settings("", "Test");
    // With no stored value the flag reads as false.
    EXPECT_FALSE(LoadExtAppSettings(settings, kNode).ConsolidatedDatabase);
    SaveExtAppSettings({true}, settings, kNode);
    EXPECT_TRUE(settings.GetAsBoolean(std::string(kNode) +
                                      "\\SwipeClockCompanySettings\\ConsolidatedDatabase"));
    EXPECT_TRUE(LoadExtAppSettings(settings, kNode).ConsolidatedDatabase);
    TRecordingLog log;
    LogExtAppSettings(log.Logger(), {true});
    EXPECT_EQ(log.ContextValue("Consolidated database"), "True");
}

TEST(LaborMappingTest, DescriptionOfOneHomeField) {
    TSwipeClockLaborMapping mapping;
    mapping.DepartmentField = kHomeDepartmentFieldId;
    EXPECT_EQ(DescribeLaborMapping(mapping),
              "Labor mapping:\r\n  Department field: <Home Department>\r\n");
    // Only the fields that are set are described, so an empty mapping or numeric mapping gives an
    // empty string rather than a header.
    EXPECT_EQ(DescribeLaborMapping(TSwipeClockLaborMapping()), "");
    EXPECT_EQ(DescribeNumericMapping(""), "");
    // The home field ids map to bracketed names; any other value is returned as given.
    EXPECT_EQ(ConvEEFieldsToReadable(kHomeLocationFieldId), "<Home Location>");
    EXPECT_EQ(ConvEEFieldsToReadable(kHomeSupervisorFieldId), "<Home Supervisor>");
    EXPECT_EQ(ConvEEFieldsToReadable("X"), "X");
}

}  // namespace
