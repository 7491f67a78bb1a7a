/*
 * Checks employee filtering by status code, position status, salary kind and D/B/D/T codes on a
 * three-row table, and checks that filters save to INI settings and load back. It also checks that
 * malformed stored D/B/D/T filters load as unused, how filters are logged and described, the
 * D/B/D/T table's rows per level, and TStringSet. Employees supplies the rows, Accepted runs one
 * filter over every row, and Codes builds a used code filter.
 */
#include <gtest/gtest.h>

#include "PayrollTestSupport.h"
#include "common/SettingsINI.h"
#include "payroll/DBDTTable.h"
#include "payroll/EEFilter.h"
#include "payroll/VelAPIConnection.h"

using namespace payroll_testing;

namespace {

// The three rows are chosen so each filter splits them differently: E1 has status "A", full-time
// and salary 0; E2 has status "a", P and 50000; E3 has status T, a null salary and division 20.
std::unique_ptr<TMemTable> Employees() {
    auto t = std::make_unique<TMemTable>(
        std::vector<TFieldDef>{{"CUSTOM_EMPLOYEE_NUMBER", TFieldType::String},
                               {"CURRENT_TERMINATION_CODE", TFieldType::String},
                               {"POSITION_STATUS", TFieldType::String},
                               {"SALARY_AMOUNT", TFieldType::Float},
                               {"CUSTOM_DIVISION_NUMBER", TFieldType::String},
                               {"CUSTOM_BRANCH_NUMBER", TFieldType::String},
                               {"CUSTOM_DEPARTMENT_NUMBER", TFieldType::String},
                               {"CUSTOM_TEAM_NUMBER", TFieldType::String}});
    t->AppendRow({"E1", "A", "F", 0.0, "10", "B1", "100", "A"});
    t->AppendRow({"E2", "a", "P", 50000.0, "10", "B2", "200", "B"});
    t->AppendRow({"E3", "T", "F", TVariant(), "20", "B1", "100", "A"});
    return t;
}

// Scans from First to Eof, so the cursor ends past the last row. AcceptedByFilter logs through the
// shared logger on every call, so its debug lines pile up across all cases.
std::vector<std::string> Accepted(ICommonLogger& logger, TMemTable& t, const TEEFilter& filter) {
    std::vector<std::string> codes;
    for (t.First(); !t.Eof(); t.Next())
        if (AcceptedByFilter(logger, t, filter))
            codes.push_back(t.FieldByName("CUSTOM_EMPLOYEE_NUMBER").AsText());
    return codes;
}

// Use is set so the codes take effect, and each code is added in the order given.
TCodesFilter Codes(std::vector<std::string> codes) {
    TCodesFilter filter;
    filter.Use = true;
    for (const std::string& code : codes) filter.Codes.Add(code);
    return filter;
}

}  // namespace

TEST(EEFilter, AcceptsByStatusPositionSalaryAndDBDT) {
    TTestLogger log;
    auto table = Employees();
    TMemTable& t = *table;
    struct Case {
        const char* Name;
        TEEFilter Filter;
        std::vector<std::string> Expected;
    };
    TEEFilter none;
    TEEFilter status;
    status.EEStatus = Codes({"A"});  // exact: "a" does not match
    TEEFilter position;
    position.EEPositionStatus = Codes({"F"});
    TEEFilter hourly;
    // {false, true} is the hourly choice: E1 (salary 0) and E3 (null salary) pass, while E2
    // (50000) does not.
    hourly.EESalary = {false, true};  // a null or 0 salary counts as hourly
    TEEFilter salaried;
    salaried.EESalary = {true, true};
    TEEFilter division10AnyBranch;
    // At level '2' each item carries division and branch codes. An empty branch matches any
    // branch, so E1 and E2 in division 10 pass and E3 in division 20 does not.
    division10AnyBranch.DBDT = {'2', {{"10", ""}}, true};
    TEEFilter twoItems;
    // E2 matches the first item on all four codes. E3 matches the second, where the empty branch
    // and department codes match anything, and team A matches. E1 fails the first item on branch
    // B1 and the second on division 10.
    twoItems.DBDT = {'4', {{"10", "B2", "200", "B"}, {"20", "", "", "A"}}, true};
    TEEFilter noItems;
    // A used filter with no items accepts nobody, rather than being treated as unused.
    noItems.DBDT = {'1', {}, true};
    TEEFilter hourlyInDivision10;
    hourlyInDivision10.EESalary = {false, true};
    // Both parts must hold: E1 is hourly in division 10, E3 is hourly but in division 20, and E2
    // is in division 10 but salaried.
    hourlyInDivision10.DBDT = {'1', {{"10"}}, true};
    Case cases[] = {
        {"none", none, {"E1", "E2", "E3"}},
        {"status", status, {"E1"}},
        {"position", position, {"E1", "E3"}},
        {"hourly", hourly, {"E1", "E3"}},
        {"salaried", salaried, {"E2"}},
        {"division 10, any branch", division10AnyBranch, {"E1", "E2"}},
        {"two items", twoItems, {"E2", "E3"}},
        {"used without items", noItems, {}},
        {"hourly in division 10", hourlyInDivision10, {"E1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Accepted(*log.Logger, t, c.Filter), c.Expected) << c.Name;
    // E2 is rejected in five of the nine cases: status, position, hourly, used without items, and
    // hourly in division 10. Each rejection logs one such line.
    EXPECT_EQ(log.Sink->Count("Debug: E2 accepted by filter: False"), 5);

    TEEFilter wrongLength;
    // The single item has one code at level '2'. First() is needed because Accepted left the
    // cursor at Eof, and AcceptedByDBDTFilter reads the current row.
    wrongLength.DBDT = {'2', {{"10"}}, true};
    t.First();
    EXPECT_THROW(AcceptedByDBDTFilter(t, wrongLength.DBDT), EAssertionFailed);
}

TEST(EEFilter, SavesAndLoadsBack) {
    TqzSettingsINI settings("", "Top");
    TEEFilter filter;
    // A comma and embedded quotes check that stored codes are neither split nor mangled on the way
    // back.
    filter.EEStatus = Codes({"A", "T", "with,comma", "with \"quote\""});
    // An unused filter still keeps its codes through a save and load.
    filter.EEPositionStatus.Use = false;
    filter.EEPositionStatus.Codes.Add("P");
    filter.EESalary = {true, true};
    filter.DBDT = {'3', {{"10", "", "100"}, {"20", "B1", ""}, {"1", "2", "3"}}, true};
    SaveEEFilter(filter, settings, "PerCompany");
    // Items are stored under four-digit zero-based numbers and codes under their zero-based
    // position, so "0001\1" holds the second item's second code, "B1".
    EXPECT_EQ(settings.GetAsString("PerCompany\\EEFilter\\DBDTFilter\\DBDTCodes\\0001\\1"), "B1");
    EXPECT_EQ(LoadEEFilter(settings, "PerCompany"), filter);

    // A shorter filter replaces the longer one entirely.
    filter.DBDT = {'1', {{"10"}}, true};
    SaveEEFilter(filter, settings, "PerCompany");
    EXPECT_EQ(LoadEEFilter(settings, "PerCompany"), filter);
    // After saving the one-item filter only one child node remains, so the items 0001 and 0002
    // from the three-item save were removed, not left stale.
    EXPECT_EQ(settings.GetChildNodes("PerCompany\\EEFilter\\DBDTFilter\\DBDTCodes").size(), 1u);

    TqzSettingsINI empty("", "Top");
    // Empty settings load as a default-constructed filter.
    EXPECT_EQ(LoadEEFilter(empty, ""), TEEFilter{});
}

TEST(EEFilter, InvalidStoredDBDTFiltersLoadUnused) {
    struct Case {
        const char* Level;
        std::vector<std::vector<std::pair<std::string, std::string>>> Items;
    } cases[] = {
        {"0", {}},
        {"5", {}},
        {"12", {}},
        {"2", {{{"0", "10"}}}},                             // one code at level 2
        {"2", {{{"0", "10"}, {"2", "B1"}}}},                // code names must be 0 and 1
        {"1", {{{"0", "10"}}, {{"0", "20"}, {"1", "x"}}}},  // second item too long
    };
    for (const Case& c : cases) {
        TqzSettingsINI settings("", "Top");
        // Use is stored true in every case, so the default TDBDTFilter expected below shows that
        // the whole stored filter was rejected.
        settings.SetAsBoolean("EEFilter\\DBDTFilter\\Use", true);
        settings.SetAsString("EEFilter\\DBDTFilter\\Level", c.Level);
        // For example, item i=1 with code name "1" is written to
        // "EEFilter\DBDTFilter\DBDTCodes\0001\1".
        for (size_t i = 0; i < c.Items.size(); ++i)
            for (const auto& [name, code] : c.Items[i])
                settings.SetAsString(
                    Format("EEFilter\\DBDTFilter\\DBDTCodes\\%.4d\\%s", static_cast<int>(i), name),
                    code);
        EXPECT_EQ(LoadEEFilter(settings, "").DBDT, TDBDTFilter{})
            << c.Level << " " << c.Items.size();
    }
}

TEST(EEFilter, LogsAndDescribesByName) {
    ResetComboChoices();
    TTestLogger log;
    TEEFilter filter;
    filter.EEStatus = Codes({"A", "M", "?"});
    filter.EESalary = {false, true};
    filter.DBDT = {'2', {{"10", ""}, {"20", "B1"}}, true};
    LogEEFilter(*log.Logger, filter);
    EXPECT_EQ(log.Sink->Count("item Employee status filter - codes=Active; Terminated; ???"), 1);
    // The position filter was left at its default, so it is not logged at all.
    EXPECT_EQ(log.Sink->CountStartingWith("item Employee position status"), 0);
    EXPECT_EQ(log.Sink->Count("item Salary filter - salaried?=False"), 1);
    EXPECT_EQ(log.Sink->Count("item D/B/D/T filter - level=Branch"), 1);
    // "item 1" is the second item, so logged items are numbered from zero.
    EXPECT_EQ(log.Sink->Count("item D/B/D/T filter - item 1=20; B1"), 1);
    // The description joins its parts with CRLF and leaves out unused parts; an all-default filter
    // gives an empty string.
    EXPECT_EQ(DescribeEEFilter(filter),
              "Employee status filter: Active; Terminated; ???\r\n"
              "Salary filter: hourly\r\n"
              "D/B/D/T filter: \r\nLevel: Branch\r\nCodes:\r\n10; \r\n20; B1\r\n");
    EXPECT_EQ(DescribeEEFilter(TEEFilter{}), "");
}

TEST(DBDTTable, ShowsOneRowPerKeyOfTheChosenLevel) {
    TMemTable dbdt({{"CL_NBR", TFieldType::Integer},
                    {"CUSTOM_DIVISION_NUMBER", TFieldType::String},
                    {"DIVISION_NAME", TFieldType::String},
                    {"CUSTOM_BRANCH_NUMBER", TFieldType::String},
                    {"BRANCH_NAME", TFieldType::String},
                    {"CO_BRANCH_NBR", TFieldType::Integer}});
    dbdt.AppendRow({1, "20", "Office", "B1", "Downtown", 7});
    dbdt.AppendRow({1, "10", "Field", "B2", "Airport", 8});
    dbdt.AppendRow({1, "10", "Field", "B1", "Downtown", 9});
    TDBDTTable table(dbdt);
    // Before a level is chosen the table shows no rows.
    EXPECT_EQ(table.Table().RowCount(), 0);  // level 0 shows nothing
    table.SetLevel('1');
    std::vector<std::string> shown;
    for (TMemTable& t = table.Table(); !t.Eof(); t.Next())
        shown.push_back(JoinStrings(table.KeyValues(), "/"));
    // At level 1 the three source rows collapse to one row per division. They are listed by key,
    // 10 before 20, although 20 comes first in the source.
    EXPECT_EQ(shown, (std::vector<std::string>{"10", "20"}));
    table.SetLevel('2');
    shown.clear();
    for (TMemTable& t = table.Table(); !t.Eof(); t.Next())
        shown.push_back(JoinStrings(table.KeyValues(), "/"));
    // At level 2 each distinct division/branch pair appears once, again in key order.
    EXPECT_EQ(shown, (std::vector<std::string>{"10/B1", "10/B2", "20/B1"}));
    EXPECT_TRUE(table.LocateByKeys({"10", "B2"}));
    // A successful locate moves the cursor to the matching row, the one with branch number 8.
    EXPECT_EQ(table.Table().FieldByName("CO_BRANCH_NBR").AsInteger(), 8);
    EXPECT_FALSE(table.LocateByKeys({"30", "B1"}));
    // Only code and name columns are shown; CL_NBR and CO_BRANCH_NBR stay hidden.
    EXPECT_EQ(table.VisibleColumns(),
              (std::vector<std::string>{"CUSTOM_DIVISION_NUMBER", "DIVISION_NAME",
                                        "CUSTOM_BRANCH_NUMBER", "BRANCH_NAME"}));
    EXPECT_EQ(TDBDTTable::ColumnLabel("CO_TEAM_NBR"), "Team internal code");
    EXPECT_EQ(TDBDTTable::ColumnLabel("PRINT_BRANCH"), "Print branch");
    // TEAM_NAME is missing from the source, yet the table has the column and it reads null.
    EXPECT_TRUE(table.Table().FieldByName("TEAM_NAME").IsNull());
}

// The set keeps the first occurrence of each text in insertion order, looks texts up exactly,
// and compares order-sensitively; a copy keeps answering membership on its own.
TEST(StringSetTest, OrderMembershipAndEquality) {
    TStringSet set;
    // Duplicates of "B" and "a" are dropped, and the empty string counts as an ordinary member.
    for (const char* code : {"B", "a", "A", "B", "", "a", "c"}) set.Add(code);
    EXPECT_EQ(set.Items(), (std::vector<std::string>{"B", "a", "A", "", "c"}));
    EXPECT_EQ(set.Size(), 5u);
    struct TCase {
        const char* Text;
        bool In;
    } cases[] = {{"B", true}, {"b", false}, {"", true}, {"c", true}, {"c ", false}, {"C", false}};
    // The copy is taken before "b" is added, so it must not see "b" while the original must.
    TStringSet copy = set;
    set.Add("b");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(copy.Contains(c.Text), c.In);
    }
    EXPECT_TRUE(set.Contains("b"));

    TStringSet same, reordered;
    for (const char* code : {"B", "a", "A", "", "c"}) same.Add(code);
    for (const char* code : {"a", "B", "A", "", "c"}) reordered.Add(code);
    EXPECT_EQ(copy, same);
    // Equality depends on order, so the same members in another order do not compare equal.
    EXPECT_FALSE(copy == reordered);
    EXPECT_FALSE(copy == set);

    // Many codes: each added once, all found.
    TStringSet many;
    // The second round adds nothing, and items keep the order of the first round.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 20000; ++i) many.Add("EE" + std::to_string(i));
    EXPECT_EQ(many.Size(), 20000u);
    EXPECT_EQ(many.Items()[12345], "EE12345");
    EXPECT_TRUE(many.Contains("EE19999"));
    EXPECT_FALSE(many.Contains("EE20000"));
}
