// The table of task parameters: it names every value the options of each kind write, and
// values edited by hand are refused or warned of by it.
#include <gtest/gtest.h>

#include <memory>

#include "common/Exceptions.h"
#include "common/SettingsINI.h"
#include "common/TextUtils.h"
#include "payroll/EEFilter.h"
#include "scheduler/TaskParams.h"
#include "timeclock/export/EEExportOptions.h"
#include "timeclock/import/TCImportOptions.h"

namespace {

// Walks the settings tree depth first and appends every value's full path, joined by backslashes:
// a value Summarize under child SwipeClockOptions becomes "SwipeClockOptions\Summarize". The
// vector is only appended to, never cleared.
void CollectPaths(IqzSettings& settings, const std::string& node, std::vector<std::string>& paths) {
    std::string prefix = node.empty() ? "" : node + "\\";
    for (const std::string& name : settings.GetValueNames(node)) paths.push_back(prefix + name);
    for (const std::string& child : settings.GetChildNodes(node))
        CollectPaths(settings, prefix + child, paths);
}

// What the options of a kind write, with every switch on and a D/B/D/T filter with items, is
// in the table: a value added to the options without a table entry would be "unknown".
TEST(TaskParams, TheTableHoldsEveryValueTheOptionsWrite) {
    // Each database type gets a fresh store with an empty file name, so paths from one pass are
    // not counted in the next.
    for (int databaseType : {0, 1}) {
        auto store = std::make_shared<TqzSettingsINI>("", "Params");
        TTCImportOptions options;
        options.LaborMapping.DatabaseType = databaseType;
        options.Summarize = true;
        SaveTCImportOptions(options, *store, "");
        std::vector<std::string> paths;
        CollectPaths(*store, "", paths);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(paths.empty());
        for (const std::string& path : paths)
            EXPECT_TRUE(IsTaskParameter("TCImport", path)) << path;
        // The whole-store check must also find nothing, neither an error nor an unknown-key
        // warning.
        EXPECT_TRUE(CheckTaskParameterStore("TCImport", *store).empty());
    }
    auto store = std::make_shared<TqzSettingsINI>("", "Params");
    TEEFilter filter;
    filter.DBDT.Use = true;
    filter.DBDT.Level = '2';
    // One item with a second code and one without it.
    filter.DBDT.Items = {{"D1", "B1"}, {"D2", ""}};
    SaveEEFilter(filter, *store, "");
    SaveEEExportOptions(TEEExportOptions{}, *store, "");
    // Set directly on the store, so the loop also requires the table to list OverrideEmail for
    // EEExport.
    store->SetAsString("OverrideEmail", "ops@example.org");
    std::vector<std::string> paths;
    CollectPaths(*store, "", paths);
    for (const std::string& path : paths) EXPECT_TRUE(IsTaskParameter("EEExport", path)) << path;
    EXPECT_TRUE(CheckTaskParameterStore("EEExport", *store).empty());
    // The table is kept per kind: a key of TCImport is not a parameter of EEExport.
    EXPECT_FALSE(IsTaskParameter("EEExport", "SwipeClockOptions\\Summarize"));
    // TaskParameterNames throws for an unknown kind, whereas CheckTaskParameterStore returns no
    // findings for one.
    EXPECT_THROW(TaskParameterNames("Payout"), EqzException);
}

TEST(TaskParams, ValuesAreCheckedByTheirType) {
    struct TCase {
        const char* Kind;
        const char* Path;
        const char* Value;
        const char* Problem;  // empty: accepted
    };
    // Yes/no values accept "True", " false " and "1" (case and surrounding spaces ignored) and an
    // empty value, but refuse "yes"; enumerations accept only their listed numbers; DBDT code
    // texts and OverrideEmail accept any text.
    const TCase cases[] = {
        {"TCImport", "SwipeClockOptions\\Summarize", "True", ""},
        {"TCImport", "SwipeClockOptions\\Summarize", " false ", ""},
        {"TCImport", "SwipeClockOptions\\Summarize", "1", ""},
        {"TCImport", "SwipeClockOptions\\Summarize", "banana",
         "is not a yes/no value (True or False)"},
        {"TCImport", "SwipeClockOptions\\Summarize", "", ""},  // the default
        {"EEExport", "EEFilter\\EEStatus\\CodesFilter\\Use", "yes",
         "is not a yes/no value (True or False)"},
        {"TCImport", "SwipeClockOptions\\EEFilter\\Kind", "2", ""},
        {"TCImport", "SwipeClockOptions\\EEFilter\\Kind", "7", "is not one of 0, 1 or 2"},
        {"TCImport", "SwipeClockOptions\\RateImport", "abc", "is not one of 0, 1, 2 or 3"},
        {"EEExport", "EEFilter\\DBDTFilter\\Level", "0", "is not one of 1, 2, 3 or 4"},
        {"EEExport", "EEFilter\\DBDTFilter\\DBDTCodes\\0003\\1", "any text", ""},
        {"TCImport", "OverrideEmail", "whatever", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + "=" + c.Value);
        // An empty Problem means the value must pass without any exception.
        if (c.Problem[0] == '\0') {
            EXPECT_NO_THROW(CheckTaskParameter(c.Kind, c.Path, c.Value));
            continue;
        }
        // A refused value must throw EqzException whose message is "Error in task parameters:
        // PATH=VALUE PROBLEM", for example "SwipeClockOptions\Summarize=banana is not a yes/no
        // value (True or False)".
        try {
            CheckTaskParameter(c.Kind, c.Path, c.Value);
            ADD_FAILURE() << "accepted";
        } catch (const EqzException& e) {
            // One line naming the key and the value as written.
            EXPECT_EQ(e.Message(),
                      Format("Error in task parameters: %s=%s %s", c.Path, c.Value, c.Problem));
        }
    }
}

// A stored task: bad values are errors, keys the kind does not read are warnings naming them.
TEST(TaskParams, AStoreIsCheckedWholeWithUnknownKeysAsWarnings) {
    auto store = std::make_shared<TqzSettingsINI>("", "Params");
    // One bad value, one valid value and one misspelt key give exactly two findings: an error and
    // a warning.
    store->SetAsString("SwipeClockOptions\\Summarize", "banana");
    store->SetAsString("SwipeClockOptions\\RateImport", "2");
    store->SetAsString("SwipeClockOptions\\Summarise", "True");
    std::vector<TValueFinding> findings = CheckTaskParameterStore("TCImport", *store);
    ASSERT_EQ(findings.size(), 2u);
    for (const TValueFinding& f : findings) {
        if (f.Error)
            EXPECT_EQ(f.Text,
                      "Error in task parameters: SwipeClockOptions\\Summarize=banana is not a "
                      "yes/no value (True or False)");
        else
            EXPECT_NE(f.Text.find("SwipeClockOptions\\Summarise is unknown"), std::string::npos)
                << f.Text;
    }
    // CheckTaskParameters throws as soon as any finding is an error.
    EXPECT_THROW(CheckTaskParameters("TCImport", *store), EqzException);
    store->SetAsString("SwipeClockOptions\\Summarize", "False");
    // With the bad value corrected, only the unknown-key warning remains, and that does not throw.
    EXPECT_NO_THROW(CheckTaskParameters("TCImport", *store)) << "a warning is not refused";
    EXPECT_TRUE(CheckTaskParameterStore("Payout", *store).empty())
        << "the run says the kind is unknown";
}

}  // namespace
