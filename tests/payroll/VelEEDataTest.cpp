/*
 * Tests the employee reader against the payroll simulator. The fixture opens one stable
 * connection, and each test builds a TVelEEData for a company. It moves the current employee with
 * LocateEE and reads that employee's additional fields and rates. Counted log lines and recorded
 * simulator calls show that the employee list, additional fields and rates are each fetched once
 * per reader, however often the current employee changes.
 */
#include <gtest/gtest.h>

#include "PayrollTestSupport.h"
#include "payroll/VelEEData.h"

using namespace payroll_testing;

namespace {

// Counts matches, overlapping ones included, because each search restarts one character past the
// last hit; "aa" in "aaa" gives 2.
int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

class VelEEDataTest : public ::testing::Test {
  protected:
    // Members initialise in declaration order, so sim and log exist before connection reads their
    // parameters, logger and environment.
    TPayrollSim sim;
    TTestLogger log;
    IVelAPIConnectionPtr connection =
        CreateStableVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
};

}  // namespace

TEST_F(VelEEDataTest, LocatesEmployeesByTrimmedNumber) {
    TVelEEData ees(connection, {1, 11, "NW01", "Northwind Staffing", "C100", "Northwind Services"},
                   log.Logger);
    EXPECT_EQ(ees.Employees().RowCount(), 14);
    // Matching is on the trimmed number as text: "  102 " finds 102, but "0101" misses 101 and
    // "114" misses the employee stored as 0114.
    struct Case {
        const char* Number;
        bool Found;
        const char* FirstName;
    } cases[] = {{"101", true, "Ann"}, {"  102 ", true, "Bob"}, {"0101", false, ""},
                 {"114", false, ""},   {"0114", true, "Nils"},  {"", false, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(ees.LocateEE(c.Number), c.Found) << c.Number;
        if (c.Found)
            EXPECT_EQ(ees.Employees().FieldByName("FIRST_NAME").AsText(), c.FirstName);
        else
            EXPECT_TRUE(ees.Employees().Eof());
    }
    // Six lookups still produce a single list request.
    EXPECT_EQ(log.Sink->Count("> Getting list of employees from Velmora"), 1);
    EXPECT_EQ(log.Sink->Count("item Company#=NW01"), 1);
}

TEST_F(VelEEDataTest, AdditionalFieldsOfTheCurrentEmployee) {
    TVelEEData ees(connection, {1, 11, "NW01", "Northwind Staffing", "C100", "Northwind Services"},
                   log.Logger);
    ASSERT_TRUE(ees.LocateEE("101"));
    EXPECT_EQ(ees.GetEEAdditionalField("SC_PASSWORD").AsText(), "pw101");
    // The Val form reports absence through Found and a null Value instead of throwing.
    TEeAdditionalField missing = ees.GetEEAdditionalFieldVal("TWP_HOME1");
    EXPECT_FALSE(missing.Found);
    EXPECT_TRUE(missing.Value.IsNull());
    EXPECT_FALSE(ees.GetEEAdditionalFieldVal("Standard Hours").Found);

    ASSERT_TRUE(ees.LocateEE("103"));
    EXPECT_DOUBLE_EQ(ees.GetEEAdditionalField("TWP_ACCRUALFACTOR").AsFloat(),
                     1.5);  // only the amount set
    // The leading blank is ignored, so field names are trimmed before matching.
    TEeAdditionalField supervisor = ees.GetEEAdditionalFieldVal(" TWP_SUPERVISOR");
    EXPECT_TRUE(supervisor.Found);
    EXPECT_EQ(supervisor.Value.AsText(), "Hugo Lopez");
    // Several entries with one non-empty value yield that value and a single warning.
    EXPECT_EQ(log.Sink->CountStartingWith("Warning: There is more than one value specified for the "
                                          "additional field 'TWP_SUPERVISOR' ('Hugo Lopez', '', "
                                          "'', '"),
              1)
        << log.Sink->All();

    ASSERT_TRUE(ees.LocateEE("105"));
    EXPECT_EQ(ees.GetEEAdditionalField("TWP_WEBCLOCKENABLED").AsText(),
              "True");  // equal repeated entries
    ASSERT_TRUE(ees.LocateEE("108"));
    // Two different non-empty entries cannot be resolved, so the call throws and names both
    // values.
    try {
        ees.GetEEAdditionalField("SC_SUPERVISOR");
        ADD_FAILURE();
    } catch (const EqzException& e) {
        EXPECT_EQ(e.Message(),
                  "There is more than one entry for the additional field 'SC_SUPERVISOR' ('Ann "
                  "Adams' and 'Bob O'Brien')");
    }
    // Visiting thirteen employees must not refetch, because the exports are read once and kept per
    // reader.
    for (int i = 101; i <= 113; ++i) {
        ees.LocateEE(std::to_string(i));
        ees.GetEEAdditionalFieldVal("SC_LOGIN_ID");
        ees.GetEERatesArray();
    }
    std::string calls = sim.Calls();
    EXPECT_EQ(Count(calls, "qEEAdditionalFieldsExport"), 1);
    EXPECT_EQ(Count(calls, "qEERateExport"), 1);
}

TEST_F(VelEEDataTest, RatesOfTheCurrentEmployee) {
    TVelEEData ees(connection, {1, 11, "NW01", "Northwind Staffing", "C100", "Northwind Services"},
                   log.Logger);
    ASSERT_TRUE(ees.LocateEE("101"));
    // The array holds four rates, and unused slots are zero.
    EXPECT_EQ(ees.GetEERatesArray(), (std::array<double, 4>{18.5, 21.0, 24.75, 0.0}));
    auto items = ees.GetEERatesArrayTWP();
    EXPECT_DOUBLE_EQ(items[2].Rate, 24.75);
    EXPECT_EQ(items[2].EffectiveDate, EncodeDate(2026, 6, 1));
    // Slots past the employee's three rates stay empty: zero rate, empty department and zero date.
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(items[i].Rate, 0.0);
        EXPECT_EQ(items[i].Department, "");
        EXPECT_TRUE(items[i].EffectiveDate.IsZero());
    }
    ASSERT_TRUE(ees.LocateEE("104"));  // no rates
    EXPECT_EQ(ees.GetEERatesArray(), (std::array<double, 4>{0, 0, 0, 0}));

    // A second reader for another company shares the connection and reads its own rates.
    TVelEEData harbor(connection, {2, 21, "HF01", "Harbor Foods Retail", "C200", "Harbor Foods"},
                      log.Logger);
    ASSERT_TRUE(harbor.LocateEE("HF001"));
    EXPECT_EQ(harbor.GetEERatesArrayTWP()[1].Department, "200");
}
