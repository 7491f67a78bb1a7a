// The values AddEmployee, UpdateEmployee and UpdateEmployeeFields send for one payroll employee.
#include <gtest/gtest.h>

#include "TimeClockTestSupport.h"
#include "timeclock/SwipeClockEmployeeValues.h"

using timeclock_test::TFakeEEData;
using timeclock_test::TRecordingLogger;

namespace {

// PayrollEmployee pads several texts with spaces so the tests can show trimming. " 1001 " is
// expected back as "1001", and " 123-45-6789" as "123456789" when the SSN is exported.
// TIME_CLOCK_NUMBER is blank so that card number 1 falls back to the employee code.
TFakeEEData PayrollEmployee() {
    TFakeEEData ee;
    ee.Fields = {{"CUSTOM_EMPLOYEE_NUMBER", " 1001 "},
                 {"LAST_NAME", "Smith"},
                 {"FIRST_NAME", "John"},
                 {"MIDDLE_INITIAL", "Q"},
                 {"SOCIAL_SECURITY_NUMBER", " 123-45-6789"},
                 {"CUSTOM_DEPARTMENT_NUMBER", " 300 "},
                 {"CUSTOM_BRANCH_NUMBER", " 07 "},
                 {"TIME_CLOCK_NUMBER", "  "}};
    // The hire date is expected back in StartDate as "2021/03/09", with slashes and zero padding.
    ee.Dates = {{"CURRENT_HIRE_DATE", EncodeDate(2021, 3, 9)}};
    // "long-enough" has 11 characters, so no short-password warning is expected for this employee
    // unless a test replaces it.
    ee.Additional = {{"SC_SUPERVISOR", TVariant("")},
                     {"SC_LOGIN_ID", TVariant("jsmith")},
                     {"SC_PASSWORD", TVariant("long-enough")}};
    // With ExportRates on, 18.5 and 20 come back as "18.5" and "20" and the zero rates as "0".
    // With it off, every rate is sent as "0.0".
    ee.Rates4 = {18.5, 20, 0, 0};
    return ee;
}

// A TimeWorks record as GetEmployees returns it (lenient).
struct TTimeWorksRecord {
    // Record wraps the first Employees child of the document element, and the true argument makes
    // it the lenient reading. Doc is held here beside it.
    TXMLDocPtr Doc;
    TXMLEmployees Record() const {
        return TXMLEmployees(Doc->DocumentElement().child("Employees"), true);
    }
};

// extra is spliced in just before the closing Employees tag, so a test can add elements such as
// ExportBlock. PayRate1 is an empty element, and PayRate2 is absent altogether.
TTimeWorksRecord TimeWorksRecord(const std::string& extra) {
    auto doc = ParseXMLText(
        "<NewDataSet><Employees><Employee>42</Employee><EmployeeCode>1001</EmployeeCode>"
        "<Designation>Op</Designation><Title>Mr</Title><SSN>999</SSN><Department>TW-D</Department>"
        "<Supervisor>TW Boss</Supervisor><LunchMinutes>30</LunchMinutes>"
        "<AutoLunchHours>0.5</AutoLunchHours><PayRate0>11.5</PayRate0><PayRate1/>"
        "<CardNumber1>TW-C1</CardNumber1><CardNumber2>tw-login</CardNumber2>"
        "<CardNumber3>C3</CardNumber3><Password>tw-pass</Password><Schedule>NIGHT</Schedule>" +
            extra + "</Employees></NewDataSet>",
        "list");
    return {doc};
}

TEST(AddEmployeeValues, FollowTheOptions) {
    TRecordingLogger log;
    TFakeEEData ee = PayrollEmployee();
    TSwipeClockEEOptions off;
    // Default options export no SSN, department, branch or rates, so those values are sent empty,
    // or "0.0" for rates. The false argument means a database that is not consolidated.
    TSwipeClockEmployeeParams p = MakeAddEmployeeParams(ee, off, false, log);
    EXPECT_EQ(p.EmployeeCode, "1001");
    EXPECT_EQ(p.LastName, "Smith");
    EXPECT_EQ(p.MiddleName, "Q");
    EXPECT_EQ(p.SSN, "");
    EXPECT_EQ(p.Dept, "");
    EXPECT_EQ(p.Location, "");
    EXPECT_EQ(p.StartDate, "2021/03/09");
    EXPECT_EQ(p.PayRate0, "0.0");
    EXPECT_EQ(p.PayRate3, "0.0");
    EXPECT_EQ(p.CardNum1, "1001");  // no time clock number: the employee code
    EXPECT_EQ(p.CardNum2, "jsmith");
    EXPECT_EQ(p.Password, "long-enough");
    EXPECT_EQ(p.ExportBlock, 0);

    TSwipeClockEEOptions on;
    on.ExportSSN = on.ExportRates = on.ExportBranch = on.ExportDepartment = true;
    // The padded clock number is trimmed and then used as card number 1 in place of the employee
    // code.
    ee.Fields["TIME_CLOCK_NUMBER"] = " 5001 ";
    p = MakeAddEmployeeParams(ee, on, false, log);
    EXPECT_EQ(p.SSN, "123456789");
    EXPECT_EQ(p.Dept, "300");
    EXPECT_EQ(p.Location, "07");
    EXPECT_EQ(p.PayRate0, "18.5");
    EXPECT_EQ(p.PayRate1, "20");
    EXPECT_EQ(p.PayRate2, "0");
    EXPECT_EQ(p.CardNum1, "5001");
    // A consolidated database: the company number is the location, whatever ExportBranch says.
    p = MakeAddEmployeeParams(ee, on, true, log);
    EXPECT_EQ(p.Location, "077");
    // None of the three calls may warn, because the password is longer than 8 characters.
    EXPECT_EQ(log.Count("warning", "Web password must be at least 8 characters"), 0);
}

TEST(AddEmployeeValues, ShortWebPasswordIsWarnedAboutAndSentAllTheSame) {
    // An empty password draws no warning, 7 characters draw one and 8 draw none. The password is
    // sent unchanged in every case.
    const std::pair<const char*, int> cases[] = {{"", 0}, {"1234567", 1}, {"12345678", 0}};
    for (const auto& [password, warnings] : cases) {
        TRecordingLogger log;
        TFakeEEData ee = PayrollEmployee();
        ee.Additional["SC_PASSWORD"] = TVariant(password);
        EXPECT_EQ(MakeAddEmployeeParams(ee, {}, false, log).Password, password);
        EXPECT_EQ(log.Count("warning", "Web password must be at least 8 characters"), warnings);
    }
}

TEST(UpdateEmployeeValues, KeepTimeWorksValuesUnlessClearingIsAllowed) {
    TRecordingLogger log;
    TFakeEEData ee = PayrollEmployee();
    // With no web login and a blank password in payroll, the keep options must fall back to the
    // TimeWorks values "tw-login" and "tw-pass".
    ee.Additional.erase("SC_LOGIN_ID");
    ee.Additional["SC_PASSWORD"] = TVariant("  ");
    auto tw = TimeWorksRecord("");

    TSwipeClockEEOptions keep;
    // Default options keep what TimeWorks holds: Employee 42, SSN "999", department "TW-D",
    // supervisor and lunch values. Card number 1 still comes from the payroll employee code
    // "1001".
    TSwipeClockEmployeeParams p = MakeUpdateEmployeeParams(tw.Record(), ee, keep, log);
    EXPECT_EQ(p.Employee, 42);
    EXPECT_EQ(p.Designation, "Op");
    EXPECT_EQ(p.SSN, "999");
    EXPECT_EQ(p.Dept, "TW-D");
    EXPECT_EQ(p.Location, "077");
    EXPECT_EQ(p.Supervisor, "TW Boss");
    EXPECT_EQ(p.Lunch, 30);
    // LunchHours is a float, hence the float comparison against 0.5f.
    EXPECT_FLOAT_EQ(p.LunchHours, 0.5f);
    EXPECT_EQ(p.PayRate0, "11.5");
    EXPECT_EQ(p.PayRate1, "0");  // an empty TimeWorks rate goes back as 0
    EXPECT_EQ(p.PayRate2, "0");
    EXPECT_EQ(p.CardNum1, "1001");
    EXPECT_EQ(p.CardNum2, "tw-login");
    EXPECT_EQ(p.CardNum3, "C3");
    EXPECT_EQ(p.Password, "tw-pass");
    EXPECT_EQ(p.Schedule, "NIGHT");
    EXPECT_EQ(p.ExportBlock, 0);  // no ExportBlock element

    TSwipeClockEEOptions clear;
    clear.AllowClearingOfSupervisor = clear.AllowClearingOfWebLogin = true;
    clear.AllowClearingOfWebPassword = clear.AllowClearingOfCardNumber1 = true;
    clear.ExportSSN = clear.ExportDepartment = clear.ExportRates = true;
    // With clearing allowed, payroll values replace TimeWorks values even when they are empty or
    // blank. The supervisor becomes "" and the password "  " is sent untrimmed.
    p = MakeUpdateEmployeeParams(tw.Record(), ee, clear, log);
    EXPECT_EQ(p.Supervisor, "");  // clears TimeWorks' supervisor
    EXPECT_EQ(p.CardNum2, "");    // no SC_LOGIN_ID at all
    EXPECT_EQ(p.Password, "  ");
    EXPECT_EQ(p.SSN, "123456789");
    EXPECT_EQ(p.Dept, "300");
    EXPECT_EQ(p.PayRate0, "18.5");

    auto blocked = TimeWorksRecord("<ExportBlock>true</ExportBlock>");
    // An ExportBlock element holding "true" is sent as 1.
    EXPECT_EQ(MakeUpdateEmployeeParams(blocked.Record(), ee, keep, log).ExportBlock, 1);
}

TEST(TWPClockNumbers, CollectSortAndQuote) {
    TFakeEEData ee = PayrollEmployee();
    ee.Fields["TIME_CLOCK_NUMBER"] = " 77 ";
    ee.Additional["TWP_LOGIN"] = TVariant("b login");
    ee.Additional["TWP_LOGIN1"] = TVariant("1001");
    ee.Additional["TWP_LOGIN2"] = TVariant("Say \"hi\"");
    struct Case {
        bool clock, addInfo, code;
        const char* expected;
    };
    // With all three sources on, the employee code "1001" and TWP_LOGIN1 "1001" yield a single
    // entry. Entries are sorted, and those containing a space or quote are wrapped in quotes with
    // inner quotes doubled: Say "hi" becomes "Say ""hi""".
    const Case cases[] = {
        {false, false, false, ""},
        {true, false, false, "77"},
        {false, false, true, "1001"},
        {true, true, true, "1001,77,\"b login\",\"Say \"\"hi\"\"\""},
    };
    for (const Case& c : cases) {
        TSwipeClockEEOptions o;
        o.UseTimeClockNumber = c.clock;
        o.UseEeAddInfo = c.addInfo;
        o.UseEeCode = c.code;
        EXPECT_EQ(GetTWPClockNumbers(ee, o), c.expected);
    }
    // Membership ignores case; sorting ignores case.
    ee.Fields["TIME_CLOCK_NUMBER"] = "abc";
    // "abc" from the clock number and "ABC" from the employee code count as one entry, and the
    // clock number's spelling is the one kept.
    ee.Fields["CUSTOM_EMPLOYEE_NUMBER"] = "ABC";
    ee.Additional = {{"TWP_LOGIN", TVariant("Zed")}, {"TWP_LOGIN1", TVariant("beta")}};
    TSwipeClockEEOptions all;
    all.UseTimeClockNumber = all.UseEeAddInfo = all.UseEeCode = true;
    EXPECT_EQ(GetTWPClockNumbers(ee, all), "abc,beta,Zed");
}

TEST(DecimalTexts, NeverUseAnExponent) {
    // Each value is written in plain decimal notation without trailing zeros. 1e16 is written out
    // in full, and 12.345678901234 keeps all twelve fraction digits.
    const std::pair<double, const char*> cases[] = {{18.5, "18.5"},
                                                    {0, "0"},
                                                    {20, "20"},
                                                    {0.00001, "0.00001"},
                                                    {-0.000025, "-0.000025"},
                                                    {1e16, "10000000000000000"},
                                                    {12.345678901234, "12.345678901234"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(DecimalText(value), text) << value;
    // A float such as 0.1f comes back as "0.1", not as the longer digits the float holds when
    // widened to a double.
    EXPECT_EQ(SingleText(0.1f), "0.1");
    EXPECT_EQ(SingleText(0.5f), "0.5");
}

// The clock pins Now to 2026-12-01, so every field added without its own date gets the effective
// date "2026/12/01".
class TFixedClock : public IClock {
  public:
    TDateTime Now() const override { return EncodeDate(2026, 12, 1); }
};

TEST(FieldsBuilder, AddsFieldsByTheRules) {
    TFakeEEData ee = PayrollEmployee();
    ee.Additional["TWP_DEPARTMENT1"] = TVariant("AF-DEP");
    ee.Additional["TWP_HOME1"] = TVariant(" ");
    TSwipeClockEEOptions rates;
    rates.ExportRates = true;
    TSwipeClockFieldsBuilder b(ee, rates, std::make_shared<TFixedClock>());
    // AddFieldAsOf uses the date it is given, 2026-01-15, rather than the clock's date.
    b.AddFieldAsOf("PAYRATE0", TVariant(18.5), EncodeDate(2026, 1, 15));
    b.AddField("FirstName", TVariant("John"));
    // The last argument decides whether an empty or blank value is still added. A blank PHONE with
    // false is refused and returns false; an empty EMAIL with true is added.
    EXPECT_FALSE(b.AddFieldIfNotEmpty("PHONE", TVariant(" "), false));
    EXPECT_TRUE(b.AddFieldIfNotEmpty("EMAIL", TVariant(""), true));
    EXPECT_FALSE(b.AddFieldIfNotEmpty("HOME1", ee.AdditionalField("TWP_HOME1"), false));
    EXPECT_TRUE(b.AddFieldIfNotEmpty("HOME1", ee.AdditionalField("TWP_HOME1"), true));
    // TWP_HOME2 does not exist, so it is refused even when empty values are allowed. A blank but
    // present TWP_HOME1 is added, untrimmed, as " ".
    EXPECT_FALSE(b.AddFieldIfNotEmpty("HOME2", ee.AdditionalField("TWP_HOME2"), true));
    // With ExportRates on, the rate's department "RATE-DEP" is used. When that is empty, as on the
    // next line, the additional field TWP_DEPARTMENT1 "AF-DEP" is used instead.
    b.AddDepartmentField("DEPARTMENT1", "TWP_DEPARTMENT1", {12, "RATE-DEP", {}});
    b.AddDepartmentField("DEPARTMENT2", "TWP_DEPARTMENT1", {12, "", {}});
    const std::vector<FieldToUpdate> expected = {
        {"2026/01/15", "PAYRATE0", "18.5"},
        {"2026/12/01", "FirstName", "John"},
        {"2026/12/01", "EMAIL", ""},
        {"2026/12/01", "HOME1", " "},
        {"2026/12/01", "DEPARTMENT1", "RATE-DEP"},
        {"2026/12/01", "DEPARTMENT2", "AF-DEP"},
    };
    // Fields keeps the order in which the fields were added, and refused fields leave no entry.
    ASSERT_EQ(b.Fields().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(b.Fields()[i].EffectiveDate, expected[i].EffectiveDate) << i;
        EXPECT_EQ(b.Fields()[i].FieldName, expected[i].FieldName) << i;
        EXPECT_EQ(b.Fields()[i].Value, expected[i].Value) << i;
    }
    // Without ExportRates the rate's department is not used.
    TSwipeClockFieldsBuilder noRates(ee, {}, std::make_shared<TFixedClock>());
    noRates.AddDepartmentField("DEPARTMENT1", "TWP_DEPARTMENT1", {12, "RATE-DEP", {}});
    ASSERT_EQ(noRates.Fields().size(), 1u);
    EXPECT_EQ(noRates.Fields()[0].Value, "AF-DEP");
}

}  // namespace
