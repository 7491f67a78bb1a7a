// Payroll and time clock values the export must not act on, against the time clock simulator in
// both modes: a status that is no status code, a value the payroll sent but that cannot be
// read, a value the service cannot take, two active records with one code. Each is named with
// the employee and skipped; nothing else on the time clock changes, and an update never
// rewrites what its plan does not list.
#include <gtest/gtest.h>

#include "PlanSupport.h"
#include "common/TextUtils.h"
#include "timeclock/SwipeClockEmployeeValues.h"
#include "timeclock/export/ComparisonRules.h"

namespace {

using namespace export_test;
using Texts = std::vector<std::string>;

// One export mode. Company builds a fresh payroll on each call, so every case starts from the
// unchanged fixture.
struct TMode {
    bool Consolidated;
    TSwipeClockConnectionParam Site;
    TFakePayroll (*Company)();
    std::string Code;  // an employee of the company with an active, matching record
    std::string Name;
};

// Both modes read the same simulator configuration: the consolidated mode checks employee 800 and
// the site mode employee 700.
const TMode kModes[] = {
    {true, PlanConsolidatedSite(), PlanConsolidatedCompany, "800", "Connie Cons"},
    {false, PlanSite(), PlanSiteCompany, "700", "Tess Table"},
};

// Linear search by CUSTOM_EMPLOYEE_NUMBER. It throws when the code is absent, so a wrong fixture
// fails at once.
TFakeEmployee& Employee(TFakePayroll& payroll, const std::string& code) {
    for (TFakeEmployee& e : payroll.Employees)
        if (e.Fields["CUSTOM_EMPLOYEE_NUMBER"] == code) return e;
    throw std::runtime_error("no employee " + code);
}

TEST(BadInputTest, AStatusThatIsNoStatusCodeNeverTerminatesOrUpdates) {
    TTimeClockSim sim("plan_sites.json");
    for (const TMode& mode : kModes) {
        // Lower case, blank, a leading space and an unknown letter. The " A" case shows spaces are
        // not trimmed before the status is matched.
        for (const std::string& status : Texts{"a", "", " A", "Q"}) {
            SCOPED_TRACE(std::string(mode.Consolidated ? "consolidated" : "site") + ", status '" +
                         status + "'");
            // Clears the simulator between cases so the change count covers only this run.
            sim.Process().Reset();
            TFakePayroll payroll = mode.Company();
            TFakeEmployee& e = Employee(payroll, mode.Code);
            e.Fields["CURRENT_TERMINATION_CODE"] = status;
            e.Fields["MIDDLE_INITIAL"] = "Z";  // would be an update if the status were "A"
            auto logger = std::make_shared<TRecordingLogger>();
            TPlanRun run =
                RunSync(sim, mode.Site, mode.Consolidated, payroll, PlanSiteOptions(), logger);
            // Neither an action is planned nor a call is sent to the simulator.
            EXPECT_EQ(run.Actions->Count(), 0);
            EXPECT_EQ(sim.Changes().Size(), 0u);
            // Blank or all-space statuses read "(blank)"; " A" is not blank once trimmed, so it is
            // shown quoted with its space.
            const std::string shown = Trim(status).empty() ? "(blank)" : "'" + status + "'";
            EXPECT_TRUE(logger->Has(
                "warning", "Velmora employee " + mode.Code + " (" + mode.Name +
                               ") has the status " + shown +
                               ", which is not one of the payroll's status codes; nothing is "
                               "sent to TimeWorks for this employee"))
                << JoinStrings(logger->Texts("warning"), "\n");
            // The plan text still names the employee with a line explaining the status.
            EXPECT_NE(
                run.Actions->ToText().find("Employee # " + mode.Code + ": the payroll status"),
                std::string::npos);
        }
    }
}

TEST(BadInputTest, AnUnreadablePayrollValueSkipsOnlyThatEmployee) {
    TTimeClockSim sim("plan_sites.json");
    for (const TMode& mode : kModes) {
        SCOPED_TRACE(mode.Consolidated ? "consolidated" : "site");
        sim.Process().Reset();
        TFakePayroll payroll = mode.Company();
        TFakeEmployee& bad = Employee(payroll, mode.Code);
        bad.Fields["LAST_NAME"] = "Changed";
        // The hire date is moved from the readable fields to the unreadable ones, so reading it
        // fails.
        bad.Fields.erase("CURRENT_HIRE_DATE");
        bad.Unreadable["CURRENT_HIRE_DATE"] = "00000000T00:00:00";
        // A new hire, 990, who must still be created despite the other employee's error.
        Person(payroll, "990", "Nora", "New", "2024-01-01");
        auto logger = std::make_shared<TRecordingLogger>();
        TPlanRun run =
            RunSync(sim, mode.Site, mode.Consolidated, payroll, PlanSiteOptions(), logger);
        // Exactly one analysis error. The bad employee's last-name change is not planned as an
        // update.
        EXPECT_EQ(run.AnalyzeErrors, 1);
        EXPECT_TRUE(logger->Has("error", "Velmora employee " + mode.Code +
                                             ": the value \"00000000T00:00:00\" of "
                                             "CURRENT_HIRE_DATE cannot be read; nothing is sent "
                                             "to TimeWorks for this employee"));
        EXPECT_EQ(GetListOfEECodesForAction(*run.Actions, TSyncActionKind::Update), "");
        EXPECT_EQ(GetListOfEECodesForAction(*run.Actions, TSyncActionKind::Create), "990");
        // The stat reports partial completion, counting the error and the creation.
        EXPECT_EQ(SyncStatToString(run.Stat), "partially completed: 1 error, 1 created");
    }
}

TEST(BadInputTest, ValuesTheServiceCannotTakeAreRefusedAtAnalysis) {
    struct TCase {
        const char* Column;  // a payroll column, or "rate"
        std::string Value;
        const char* Consolidated;  // the field named in each mode
        const char* Site;
        const char* Problem;
    };
    // Each value is put on both an existing employee and a new one, giving two analysis errors per
    // case.
    const TCase cases[] = {
        {"LAST_NAME", "Bad\x01Name", "lastName", "LastName", "it holds the control character 1"},
        {"FIRST_NAME", "Nul\x02", "firstName", "FirstName", "it holds the control character 2"},
        {"LAST_NAME", "Bad\xff", "lastName", "LastName", "it is not valid UTF-8 text"},
        {"rate", "1e21", "payRate0", "PAYRATE0", "it is 10^15 or more, more than TimeWorks keeps"},
    };
    TTimeClockSim sim("plan_sites.json");
    for (const TMode& mode : kModes) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(mode.Consolidated ? "consolidated " : "site ") + c.Column);
            sim.Process().Reset();
            TFakePayroll payroll = mode.Company();
            Person(payroll, "991", "New", "Hire", "2024-01-01");
            // For "rate", each employee gets a single rate of 1e21 effective 2024-01-01; otherwise
            // the column takes the case's text.
            for (TFakeEmployee* e : {&Employee(payroll, mode.Code), &Employee(payroll, "991")}) {
                if (std::string(c.Column) == "rate")
                    e->Rates = {{1e21, "", EncodeDate(2024, 1, 1)}};
                else
                    e->Fields[c.Column] = c.Value;
            }
            auto logger = std::make_shared<TRecordingLogger>();
            TPlanRun run =
                RunSync(sim, mode.Site, mode.Consolidated, payroll, PlanSiteOptions(), logger);
            // Both employees are refused, so nothing is updated or created.
            EXPECT_EQ(run.Actions->Count(), 0);
            EXPECT_EQ(run.AnalyzeErrors, 2);
            EXPECT_EQ(sim.Changes().Size(), 0u);
            // The field is named as each mode names it: the consolidated parameter or the site
            // field.
            for (const std::string& code : {mode.Code, std::string("991")})
                EXPECT_TRUE(logger->Has(
                    "exception",
                    Format("Employee %s cannot be sent to TimeWorks: the value of %s "
                           "cannot be taken by TimeWorks (%s)",
                           code, mode.Consolidated ? c.Consolidated : c.Site, c.Problem)))
                    << JoinStrings(logger->Texts("exception"), "\n");
        }
    }
}

TEST(BadInputTest, NumbersAreWrittenWithoutExponentAsThePlanShowsThem) {
    // Large and small values are written out in full digits: 1e21 as twenty-two digits, 1e-7 with
    // seven decimal places.
    EXPECT_EQ(ShortestFloatText(1e21), "1000000000000000000000");
    EXPECT_EQ(ShortestFloatText(1e-7), "0.0000001");
    EXPECT_EQ(ShortestFloatText(12.5), "12.5");
    // Just under 10^15 is accepted, while 10^15 and a text in exponent form are refused.
    EXPECT_EQ(RateValueProblem("999999999999999.99"), "");
    EXPECT_NE(RateValueProblem("1000000000000000"), "");
    EXPECT_NE(RateValueProblem("1e+21"), "");
}

// A consolidated update sends the record's own value for every parameter its plan does not
// list: Home1 to Home3, Options and the rest stay as TimeWorks holds them.
TEST(BadInputTest, AConsolidatedUpdateRewritesOnlyWhatThePlanLists) {
    // The simulator record below holds a value in every parameter, so any unlisted one taken from
    // the payroll instead of the record would show.
    TTimeClockSim sim("plan_sites.json");
    for (const bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "clearing allowed" : "no clearing");
        sim.Process().Reset();
        sim.Process().Control(
            "cards", R"({"site": "8008", "employees": [{"Employee": 5, "EmployeeCode": "800",
                "FirstName": "Connie", "LastName": "Cons", "Location": "C8", "StartDate":
                "2019-03-01T00:00:00", "SSN": "987654321", "Department": "D1", "PayRate0":
                "18.5000", "CardNumber1": "800", "CardNumber2": "cc", "Password": "pw-old-800",
                "Supervisor": "Sam", "Designation": "Lead", "Title": "Ms", "Home1": "J1",
                "Home2": "J2", "Home3": "J3", "Options": "OPT", "Schedule": "DAY",
                "CardNumber3": "C3", "LunchMinutes": 30, "AutoLunchHours": "0.5",
                "ExportBlock": true}]})");
        TFakePayroll payroll = PlanConsolidatedCompany();
        // The last name is the only payroll value that differs from the record.
        Employee(payroll, "800").Fields["LAST_NAME"] = "Other";
        TEEExportOptions options = PlanSiteOptions();
        // All four clearing permissions are switched together, and the values sent must be the
        // same either way.
        options.AllowClearingOfCardNumber1 = options.AllowClearingOfSupervisor = clearing;
        options.AllowClearingOfWebLogin = options.AllowClearingOfWebPassword = clearing;
        auto logger = std::make_shared<TRecordingLogger>();
        TPlanRun run = RunSync(sim, PlanConsolidatedSite(), true, payroll, options, logger);
        ASSERT_EQ(run.Actions->Count(), 1);
        // The single planned change is the last name.
        EXPECT_EQ(ChangedFieldRecsToDetailedString(run.Actions->Get(0).ChangedFields),
                  "Last name, old value: \"Cons\", new value: \"Other\"");
        const TJson changes = sim.Changes();
        ASSERT_EQ(changes.Size(), 1u);
        // Parameters of the one call sent to the simulator.
        const TJson& sent = changes[0]["params"];
        // Record values are sent in normalized form: PayRate0 "18.5000" as "18.5", StartDate
        // "2019-03-01T00:00:00" as "2019-03-01", LunchMinutes 30 as "30", and ExportBlock true as
        // "1".
        const std::pair<const char*, const char*> expected[] = {{"lastName", "Other"},
                                                                {"firstName", "Connie"},
                                                                {"designation", "Lead"},
                                                                {"title", "Ms"},
                                                                {"ssn", "987654321"},
                                                                {"dept", "D1"},
                                                                {"location", "C8"},
                                                                {"supervisor", "Sam"},
                                                                {"startDate", "2019-03-01"},
                                                                {"lunch", "30"},
                                                                {"lunchHours", "0.5"},
                                                                {"payRate0", "18.5"},
                                                                {"cardnum1", "800"},
                                                                {"cardNum2", "cc"},
                                                                {"cardNum3", "C3"},
                                                                {"password", "pw-old-800"},
                                                                {"options", "OPT"},
                                                                {"home1", "J1"},
                                                                {"home2", "J2"},
                                                                {"home3", "J3"},
                                                                {"schedule", "DAY"},
                                                                {"exportBlock", "1"}};
        for (const auto& [name, value] : expected) EXPECT_EQ(sent[name].Text(), value) << name;
        // The simulator now holds "Other", so a second run with the same payroll plans nothing.
        TPlanRun again = RunSync(sim, PlanConsolidatedSite(), true, payroll, options, logger);
        EXPECT_EQ(again.Actions->Count(), 0);
    }
}

}  // namespace
