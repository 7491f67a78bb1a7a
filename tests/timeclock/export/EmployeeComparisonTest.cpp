/*
 * Tests how one payroll employee is compared with a time clock employee record, and how the
 * site-mode update field list is built. CompareFields takes the record, the payroll positioned on
 * its current employee, the export options, a consolidated flag and an optional custom-fields row.
 * It returns changed-field records in a fixed order, each naming the update parameter it plans. In
 * site mode, fields the record lacks are listed with an unknown old value unless a custom-fields
 * row supplies them. BuildUpdateEmployeeFields lists what a site update sends, with effective
 * dates from an injected clock.
 */
#include <gtest/gtest.h>

#include "FakePayroll.h"
#include "common/Exceptions.h"
#include "timeclock/export/EmployeeComparison.h"

namespace {

// A fixed "now" for effective dates.
class TFixedClock : public IClock {
  public:
    // A fixed "now" of 2026-11-10 09:30, which becomes the EndDate effective date "2026/11/10".
    TDateTime Now() const override { return EncodeDateTime({2026, 11, 10, 9, 30, 0, 0}); }
};

struct Record {
    // Owns the parsed document, so the nodes the returned employee reads from stay valid.
    TXMLDocPtr Doc;
    TXMLEmployees Employee() const {
        return TXMLEmployees(Doc->DocumentElement().child("Employees"), true);
    }
};

Record MakeRecord(const std::string& elements) {
    return {ParseXMLText("<NewDataSet><Employees>" + elements + "</Employees></NewDataSet>", "t")};
}

std::vector<std::string> Labels(const TChangedFieldRecs& changes) {
    std::vector<std::string> labels;
    for (const TChangedFieldRec& change : changes) labels.push_back(change.FieldName);
    return labels;
}

// Turns on SSN, rates, branch and department; the clearing permissions and login choices keep
// their defaults.
TEEExportOptions AllOptions() {
    TEEExportOptions o;
    o.ExportSSN = o.ExportRates = o.ExportBranch = o.ExportDepartment = true;
    return o;
}

// A payroll employee that differs from the record below in every compared field.
TFakePayroll PayrollWithOneEmployee() {
    TFakePayroll payroll;
    TFakeEmployee& e = payroll.Add("100");
    e.Fields = {{"CUSTOM_EMPLOYEE_NUMBER", "100"},
                {"CURRENT_TERMINATION_CODE", "T"},
                {"CURRENT_TERMINATION_DATE", "2026-10-31"},
                {"LAST_NAME", "Smyth"},
                {"FIRST_NAME", "Jon"},
                {"MIDDLE_INITIAL", "B"},
                {"SOCIAL_SECURITY_NUMBER", "123-45-6780"},
                {"CURRENT_HIRE_DATE", "2019-03-02"},
                {"CUSTOM_BRANCH_NUMBER", " 02 "},
                {"CUSTOM_DEPARTMENT_NUMBER", "300"},
                {"TIME_CLOCK_NUMBER", "7001"},
                {"EMAIL", "j@x"},
                {"PHONE", "555"}};
    // Supplies the password, the login and the supervisor for both modes, plus the site-only
    // fields.
    e.Additional = {{"SC_PASSWORD", "new-secret"}, {"SC_LOGIN_ID", "jsmyth"},
                    {"SC_SUPERVISOR", "Boss Two"}, {"TWP_SUPERVISOR", "Boss Two"},
                    {"TWP_HOME1", "H1"},           {"TWP_LOCATION2", "L2"},
                    {"TWP_DEPARTMENT3", "D3"},     {"TWP_WEBCLOCKENABLED", "True"},
                    {"TWP_GPSMOBILE", "True"}};
    // A default rate of 19 with no date, and rate 1 of 21 carrying "R1", effective 2026-01-01.
    // "R1" later shows up as Department 1.
    e.Rates = {{19, "", TDateTime()}, {21, "R1", EncodeDate(2026, 1, 1)}};
    // Positions the payroll on its one employee, which the comparison reads.
    payroll.MoveToEmployee(0);
    return payroll;
}

// The time clock side, which differs from the payroll in every compared field.
const char* kRecord =
    "<EmployeeCode>100</EmployeeCode><LastName>Smith</LastName><FirstName>John</FirstName>"
    "<MiddleName>A</MiddleName><SSN>123456789</SSN><StartDate>2019-03-01</StartDate>"
    "<Location>01</Location><PayRate0>18.5</PayRate0><PayRate1>20</PayRate1>"
    "<Department>100</Department><CardNumber1>5001</CardNumber1><CardNumber2>jsmith</CardNumber2>"
    "<Password>old-secret</Password><Supervisor>Boss One</Supervisor>";

using Labels_t = std::vector<std::string>;

TEST(EmployeeComparisonTest, ConsolidatedRowsInOrderWithHiddenPasswords) {
    TFakePayroll payroll = PayrollWithOneEmployee();
    payroll.Employees[0].Fields["CURRENT_TERMINATION_CODE"] = "A";
    Record record = MakeRecord(kRecord);
    // Consolidated mode with no custom-fields row.
    TChangedFieldRecs changes =
        CompareFields(record.Employee(), payroll, AllOptions(), true, nullptr);
    EXPECT_EQ(Labels(changes),
              (Labels_t{"Last name", "First name", "Middle initial", "SSN", "Start date",
                        "Location (company)", "Default payrate", "Payrate 1", "Department",
                        "Card number 1", "Password", "Card number 2 (web login)", "Supervisor"}));
    // Each change names the UpdateEmployee parameter it plans.
    TChangedFieldRec startDate{"Start date", "2019/03/02", "2019/03/01"};
    startDate.Target = "startDate";
    TChangedFieldRec rate{"Default payrate", "19", "18.5"};
    rate.Target = "payRate0";
    // Both sides are masked with kHiddenPassword, so neither password text appears in the change.
    TChangedFieldRec password{"Password", kHiddenPassword, kHiddenPassword};
    password.Target = "password";
    EXPECT_EQ(changes[4], startDate);
    EXPECT_EQ(changes[6], rate);
    EXPECT_EQ(changes[10], password);
    // Every planned target must be a parameter the plan can send.
    for (const TChangedFieldRec& change : changes)
        EXPECT_TRUE(IsPlannableEmployeeParam(change.Target)) << change.FieldName;

    // Options off: SSN, rates and department are not compared; equal dates in either form.
    Record same = MakeRecord(
        "<LastName>Smyth</LastName><FirstName>Jon</FirstName><MiddleName>B</MiddleName>"
        "<StartDate>2019-03-02T00:00:00</StartDate><Location>CO1</Location>"
        "<CardNumber1>7001</CardNumber1><CardNumber2>jsmyth</CardNumber2>"
        "<Password>new-secret</Password><Supervisor>Boss Two</Supervisor><PayRate0>x</PayRate0>");
    // With the options off, SSN, rates and department are skipped, the PayRate0 "x" is never read,
    // and "2019-03-02T00:00:00" equals "2019-03-02".
    EXPECT_TRUE(CompareFields(same.Employee(), payroll, TEEExportOptions(), true, nullptr).empty());
    // A time clock rate that is not a number fails the record when rates are compared.
    EXPECT_THROW(CompareFields(same.Employee(), payroll, AllOptions(), true, nullptr),
                 EqzException);
}

TEST(EmployeeComparisonTest, ClearingPermissionsDecideWhetherABlankPayrollValueCounts) {
    TFakePayroll payroll = PayrollWithOneEmployee();
    payroll.Employees[0].Fields["CURRENT_TERMINATION_CODE"] = "A";
    // In the payroll the supervisor is absent and the login is all spaces, while the record holds
    // "jsmith" and "Boss One".
    payroll.Employees[0].Additional.erase("SC_SUPERVISOR");
    payroll.Employees[0].Additional["SC_LOGIN_ID"] = "  ";
    Record record = MakeRecord(
        "<LastName>Smyth</LastName><FirstName>Jon</FirstName><MiddleName>B</MiddleName>"
        "<StartDate>2019-03-02</StartDate><Location>CO1</Location><CardNumber1>7001</CardNumber1>"
        "<CardNumber2>jsmith</CardNumber2><Password>new-secret</Password>"
        "<Supervisor>Boss One</Supervisor>");
    TEEExportOptions options;
    // Without permission, blank payroll values do not count, so there are no changes.
    EXPECT_TRUE(CompareFields(record.Employee(), payroll, options, true, nullptr).empty());
    options.AllowClearingOfSupervisor = options.AllowClearingOfWebLogin = true;
    // With permission, both blanks clear the record values; here an absent SC_SUPERVISOR counts as
    // blank.
    TChangedFieldRecs expected{{"Card number 2 (web login)", "", "jsmith"},
                               {"Supervisor", "", "Boss One"}};
    expected[0].Target = "cardNum2";
    expected[1].Target = "supervisor";
    EXPECT_EQ(CompareFields(record.Employee(), payroll, options, true, nullptr), expected);
}

// A change as the operator sees it.
TChangedFieldRec Shown(const TChangedFieldRec& change) {
    // Drops Target and TargetValue, keeping the name, new value, old value and the unknown flag.
    return {change.FieldName, change.NewValue, change.OldValue, change.OldValueUnknown};
}

// Labels of the changes whose OldValueUnknown equals the flag given.
Labels_t LabelsWhere(const TChangedFieldRecs& changes, bool unknown) {
    Labels_t labels;
    for (const TChangedFieldRec& change : changes)
        if (change.OldValueUnknown == unknown) labels.push_back(change.FieldName);
    return labels;
}

TEST(EmployeeComparisonTest, SiteRowsWithAndWithoutCustomFields) {
    TFakePayroll payroll = PayrollWithOneEmployee();
    // The status stays "T" with its termination date, so site mode lists an End date.
    Record record = MakeRecord(kRecord);
    const Labels_t basic = {"Last name",  "First name", "Middle initial",    "SSN",
                            "Start date", "End date",   "Location (branch)", "Supervisor"};
    // Without a report row only the record's fields are compared; the update sends the others
    // too, so they are listed with an unknown old value.
    TChangedFieldRecs changes =
        CompareFields(record.Employee(), payroll, AllOptions(), false, nullptr);
    EXPECT_EQ(LabelsWhere(changes, false), basic);
    Labels_t unknown = {"Default payrate"};
    // The site labels are "Payrate1" to "Payrate9", with no space, unlike the consolidated
    // "Payrate 1".
    for (int k = 1; k <= 9; ++k) unknown.push_back("Payrate" + std::to_string(k));
    for (const char* label :
         {"Department", "Department 1", "Department 3", "Home 1", "Location 2", "Email", "Phone",
          "Web Clock Enabled", "Geo Data Enabled (Gps Mobile)"})
        unknown.push_back(label);
    EXPECT_EQ(LabelsWhere(changes, true), unknown);
    // The SSN is shown masked to its last four digits, while the value sent has only digits:
    // "123-45-6780" becomes "123456780".
    EXPECT_EQ(Shown(changes[3]), (TChangedFieldRec{"SSN", "*****6780", "*****6789"}));
    EXPECT_EQ(changes[3].TargetValue, "123456780");

    // The row's PayRate[0] of 19 equals the payroll default rate, so no Default payrate row
    // appears. PayRate[1] 20 against 21 and Phone 556 against 555 do show as changes.
    TSwipeCustomFieldsRow custom;
    custom.PayRate[0] = 19;
    custom.PayRate[1] = 20;
    custom.Department = "100";
    custom.Home[0] = "H0";
    custom.Email = "j@x";
    custom.Phone = "556";
    changes = CompareFields(record.Employee(), payroll, AllOptions(), false, &custom);
    Labels_t expected = basic;
    for (const char* label :
         {"Payrate1", "Department", "Department 1", "Department 3", "Home 1", "Location 2", "Phone",
          "Web Clock Enabled", "Geo Data Enabled (Gps Mobile)"})
        expected.push_back(label);
    EXPECT_EQ(Labels(changes), expected);
    // The record has no EndDate, so the old value is empty against the payroll's "2026/10/31".
    EXPECT_EQ(Shown(changes[5]), (TChangedFieldRec{"End date", "2026/10/31", ""}));
    // Department 1 takes "R1" from rate 1, against an empty old value from the row.
    EXPECT_EQ(Shown(changes[10]), (TChangedFieldRec{"Department 1", "R1", ""}));
    // The payroll's "True" against "False" from the row.
    EXPECT_EQ(Shown(changes[15]), (TChangedFieldRec{"Web Clock Enabled", "True", "False"}));

    // Department without rates reads the additional fields only; logins are compared once
    // there are any.
    TEEExportOptions departmentOnly;
    departmentOnly.ExportDepartment = departmentOnly.UseEeCode = true;
    // The phone now matches, and Department 1 drops out because it comes from the rates, which are
    // off.
    custom.Phone = "555";
    // Names, dates and supervisor all match the payroll, so no basic row remains.
    Record sameNames = MakeRecord(
        "<LastName>Smyth</LastName><FirstName>Jon</FirstName><MiddleName>B</MiddleName>"
        "<StartDate>2019-03-02</StartDate><EndDate>2026-10-31</EndDate>"
        "<Supervisor>Boss Two</Supervisor>");
    EXPECT_EQ(Labels(CompareFields(sameNames.Employee(), payroll, departmentOnly, false, &custom)),
              (Labels_t{"Department", "Department 3", "Home 1", "Location 2", "ClockNumbers",
                        "Web Clock Enabled", "Geo Data Enabled (Gps Mobile)"}));
}

TEST(EmployeeComparisonTest, SiteSupervisorClearingOnlyWhenTheFieldExists) {
    TFakePayroll payroll = PayrollWithOneEmployee();
    payroll.Employees[0].Fields["CURRENT_TERMINATION_CODE"] = "A";
    Record record = MakeRecord(
        "<LastName>Smyth</LastName><FirstName>Jon</FirstName><MiddleName>B</MiddleName>"
        "<StartDate>2019-03-02</StartDate><Supervisor>Boss One</Supervisor>");
    TEEExportOptions clearing;
    clearing.AllowClearingOfSupervisor = true;
    // With TWP_SUPERVISOR absent, there is no change even with clearing allowed.
    payroll.Employees[0].Additional.erase("TWP_SUPERVISOR");
    EXPECT_TRUE(CompareFields(record.Employee(), payroll, clearing, false, nullptr).empty());
    // Present but blank: one known change that clears "Boss One", aimed at the site field
    // "Supervisor" with an empty value.
    payroll.Employees[0].Additional["TWP_SUPERVISOR"] = " ";
    const TChangedFieldRecs changes =
        CompareFields(record.Employee(), payroll, clearing, false, nullptr);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(LabelsWhere(changes, false), Labels_t{"Supervisor"});
    EXPECT_EQ(Shown(changes[0]), (TChangedFieldRec{"Supervisor", "", "Boss One"}));
    EXPECT_EQ(changes[0].Target, "Supervisor");
    EXPECT_EQ(changes[0].TargetValue, "");
    // Without permission the blank is ignored.
    EXPECT_TRUE(
        CompareFields(record.Employee(), payroll, TEEExportOptions(), false, nullptr).empty());
}

std::vector<std::string> Names(const std::vector<FieldToUpdate>& fields) {
    std::vector<std::string> names;
    for (const FieldToUpdate& f : fields) names.push_back(f.FieldName);
    return names;
}

// Returns the first field with that name, or nullptr.
const FieldToUpdate* Find(const std::vector<FieldToUpdate>& fields, const std::string& name) {
    for (const FieldToUpdate& f : fields)
        if (f.FieldName == name) return &f;
    return nullptr;
}

TEST(EmployeeComparisonTest, SiteFieldListOrderAndInclusion) {
    TFakePayroll payroll = PayrollWithOneEmployee();
    // A blank HOME2 is left out of the list below, while HOME1 is kept.
    payroll.Employees[0].Additional["TWP_ESSPASSWORD"] = "ess-pw-123";
    payroll.Employees[0].Additional["TWP_HOME2"] = " ";
    auto clock = std::make_shared<TFixedClock>();

    std::vector<FieldToUpdate> fields =
        BuildUpdateEmployeeFields(payroll, AllOptions(), false, clock);
    Labels_t expected = {"EmployeeCode", "LastName", "FirstName", "MiddleName", "SSN",
                         "StartDate",    "EndDate",  "Location",  "Supervisor", "PAYRATE0"};
    for (int k = 1; k <= 9; ++k) expected.push_back("PayRate" + std::to_string(k));
    for (const char* name : {"Department", "DEPARTMENT1", "DEPARTMENT3", "HOME1", "LOCATION2",
                             "EMAIL", "PHONE", "WEBCLOCKENABLED", "GEODATAENABLED"})
        expected.push_back(name);
    EXPECT_EQ(Names(fields), expected);
    // The SSN is sent as digits only.
    EXPECT_EQ(Find(fields, "SSN")->Value, "123456780");
    EXPECT_EQ(Find(fields, "EndDate")->Value, "2026/10/31");
    // EndDate is dated by the fixed clock.
    EXPECT_EQ(Find(fields, "EndDate")->EffectiveDate, "2026/11/10");
    EXPECT_EQ(Find(fields, "PayRate1")->Value, "21");
    // A rate carries its own effective date.
    EXPECT_EQ(Find(fields, "PayRate1")->EffectiveDate, "2026/01/01");
    EXPECT_EQ(Find(fields, "PayRate5")->Value, "0");
    // A rate the payroll lacks goes as "0" with the date of a zero TDateTime.
    EXPECT_EQ(Find(fields, "PayRate5")->EffectiveDate, "1899/12/30");
    EXPECT_EQ(Find(fields, "Department")->Value, "300");
    // DEPARTMENT1 comes from rate 1's "R1".
    EXPECT_EQ(Find(fields, "DEPARTMENT1")->Value, "R1");

    // The password goes only when asked for; no options: no SSN, branch, rates, departments.
    fields = BuildUpdateEmployeeFields(payroll, TEEExportOptions(), true, clock);
    EXPECT_EQ(Names(fields),
              (Labels_t{"EmployeeCode", "LastName", "FirstName", "MiddleName", "StartDate",
                        "EndDate", "Supervisor", "HOME1", "LOCATION2", "EMAIL", "PHONE",
                        "WEBCLOCKENABLED", "GEODATAENABLED", "PASSWORD"}));
    EXPECT_EQ(Find(fields, "PASSWORD")->Value, "ess-pw-123");

    // Clearing the supervisor sends a present but empty value.
    payroll.Employees[0].Additional["TWP_SUPERVISOR"] = "";
    const auto kept = BuildUpdateEmployeeFields(payroll, TEEExportOptions(), false, clock);
    // An empty supervisor without permission is left out entirely.
    EXPECT_EQ(Find(kept, "Supervisor"), nullptr);
    TEEExportOptions clearing;
    clearing.AllowClearingOfSupervisor = true;
    const auto cleared = BuildUpdateEmployeeFields(payroll, clearing, false, clock);
    const FieldToUpdate* supervisor = Find(cleared, "Supervisor");
    ASSERT_NE(supervisor, nullptr);
    // With permission, the supervisor is present with an empty value.
    EXPECT_EQ(supervisor->Value, "");
}

}  // namespace
