// What is planned is exactly what is sent: for every kind of field, with blank, equal and
// different payroll values and clearing allowed or not, the plan and the request that the time
// clock simulator records agree, and a second run plans and sends nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "PlanSupport.h"

namespace {

using namespace export_test;
using Texts = std::vector<std::string>;

// One scenario: Change edits the first payroll employee and the options before the run, and Sent
// holds what must reach the simulator.
struct TCase {
    const char* Name;
    std::function<void(TFakeEmployee&, TEEExportOptions&)> Change;
    // In the consolidated table these texts are plan labels instead, compared with the labels in
    // kConsolidatedParams.
    Texts Sent;  // fields of the update, "Name=Value"; empty: nothing planned, nothing sent
};

// Makes the field present with any value, including empty, which AdditionalField reports as found;
// erasing the entry is the only way to make it absent.
void SetAdditional(TFakeEmployee& e, const std::string& name, const std::string& value) {
    e.Additional[name] = value;
}

// Kinds: text sent always (names), text sent when filled (e-mail, phone), dates, rates, yes/no
// flags, additional fields (home), custom fields of the time card report (department), a field
// with a clearing permission (supervisor) and a private one (SSN).
const TCase kSiteCases[] = {
    {"equal values", [](TFakeEmployee&, TEEExportOptions&) {}, {}},
    {"name differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["LAST_NAME"] = "Tabel"; },
     {"LastName=Tabel"}},
    {"name blank clears",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["LAST_NAME"] = ""; },
     {"LastName="}},
    {"hire date differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["CURRENT_HIRE_DATE"] = "2021-02-03"; },
     {"StartDate=2021/02/03"}},
    {"rate differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Rates[0].Rate = 15.5; },
     {"PAYRATE0=15.5"}},
    {"rate within tolerance",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Rates[0].Rate = 15 + 1e-12; },
     {}},
    {"yes/no as y",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_WEBCLOCKENABLED", "y"); },
     {}},
    {"yes/no as TRUE",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_WEBCLOCKENABLED", "TRUE"); },
     {}},
    {"yes/no as 1",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_WEBCLOCKENABLED", "1"); },
     {}},
    {"yes/no as No",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_MOBILEENABLED", "No"); },
     {}},
    {"yes/no differs",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_WEBCLOCKENABLED", "n"); },
     {"WEBCLOCKENABLED=False"}},
    {"yes/no set",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_MOBILEENABLED", "yes"); },
     {"MOBILEENABLED=True"}},
    {"yes/no blank",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_WEBCLOCKENABLED", " "); },
     {}},
    {"additional field differs",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_HOME1", "H2"); },
     {"HOME1=H2"}},
    {"additional field blank",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_HOME1", ""); },
     {}},
    {"additional field absent",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Additional.erase("TWP_HOME1"); },
     {}},
    {"e-mail blank", [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["EMAIL"] = " "; }, {}},
    {"e-mail differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["EMAIL"] = "n@x"; },
     {"EMAIL=n@x"}},
    {"phone blank", [](TFakeEmployee& e, TEEExportOptions&) { e.Fields.erase("PHONE"); }, {}},
    {"custom field blank",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["CUSTOM_DEPARTMENT_NUMBER"] = ""; },
     {}},
    {"custom field differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D2"; },
     {"Department=D2"}},
    {"supervisor blank, clearing not allowed",
     [](TFakeEmployee& e, TEEExportOptions&) { SetAdditional(e, "TWP_SUPERVISOR", ""); },
     {}},
    {"supervisor blank, clearing allowed",
     [](TFakeEmployee& e, TEEExportOptions& o) {
         // A present blank supervisor is sent as a clearing only with this permission; the same
         // change without it sends nothing.
         SetAdditional(e, "TWP_SUPERVISOR", "");
         o.AllowClearingOfSupervisor = true;
     },
     {"Supervisor="}},
    {"supervisor absent, clearing allowed",
     [](TFakeEmployee& e, TEEExportOptions& o) {
         // Absent differs from blank: with no entry nothing is sent, even though clearing is
         // allowed.
         e.Additional.erase("TWP_SUPERVISOR");
         o.AllowClearingOfSupervisor = true;
     },
     {}},
    {"supervisor differs, clearing allowed",
     [](TFakeEmployee& e, TEEExportOptions& o) {
         SetAdditional(e, "TWP_SUPERVISOR", "Sal");
         o.AllowClearingOfSupervisor = true;
     },
     {"Supervisor=Sal"}},
    {"SSN equal", [](TFakeEmployee&, TEEExportOptions& o) { o.ExportSSN = true; }, {}},
    {"SSN differs",
     [](TFakeEmployee& e, TEEExportOptions& o) {
         // SSN is compared and sent only when ExportSSN is set, and goes out without dashes, so
         // 123-45-0000 becomes 123450000.
         o.ExportSSN = true;
         e.Fields["SOCIAL_SECURITY_NUMBER"] = "123-45-0000";
     },
     {"SSN=123450000"}},
};

class PlanEqualsRequestTest : public ::testing::Test {
  protected:
    // Each test gets a fresh simulator started on plan_sites.json.
    TTimeClockSim sim_{"plan_sites.json"};
};

TEST_F(PlanEqualsRequestTest, SiteModeSendsExactlyThePlanAndASecondRunNothing) {
    for (const TCase& c : kSiteCases) {
        SCOPED_TRACE(c.Name);
        // Done before every case because the checks below count the simulator's changes and expect
        // only this case's request.
        sim_.Process().Reset();
        TFakePayroll payroll = PlanSiteCompany();
        TEEExportOptions options = PlanSiteOptions();
        // Only the first employee is edited, on a fresh company and option set, so cases never
        // affect each other.
        c.Change(payroll.Employees[0], options);
        auto logger = std::make_shared<TRecordingLogger>();

        // false runs site mode; the consolidated test passes true.
        TPlanRun run = RunSync(sim_, PlanSite(), false, payroll, options, logger);
        const TJson changes = sim_.Changes();
        EXPECT_EQ(logger->AllText().find("12345"), std::string::npos);  // SSNs are masked
        // A case that plans nothing must also leave the plan text empty and send nothing.
        if (c.Sent.empty()) {
            EXPECT_EQ(run.Actions->ToText(), "");
            EXPECT_EQ(changes.Size(), 0u);
            continue;
        }
        ASSERT_EQ(run.Actions->Count(), 1);
        ASSERT_EQ(changes.Size(), 1u);
        // Plan and request must agree field for field, dates included.
        EXPECT_EQ(PlannedFields(run.Actions->Get(0)), RecordedFields(changes[0]));
        // The expected texts leave out the date that a rate carries in the request, such as
        // PAYRATE0=16@2020/01/01 in the next test, so dates are stripped before comparing.
        EXPECT_EQ(WithoutDates(RecordedFields(changes[0])), c.Sent);
        EXPECT_EQ(SyncStatToString(run.Stat), "completed: 1 modified");

        // The site now holds the update, so a second run with the same payroll must plan nothing
        // and add no change.
        TPlanRun again = RunSync(sim_, PlanSite(), false, payroll, options, logger);
        EXPECT_EQ(again.Actions->ToText(), "");
        EXPECT_EQ(SyncStatToString(again.Stat), "completed: all records were already up to date");
        // Still one, because only the first run's request was recorded.
        EXPECT_EQ(sim_.Changes().Size(), 1u);
    }
}

TEST_F(PlanEqualsRequestTest, SiteModeRatesAreSentWithTheirOwnDateAndTheSsnIsShownMasked) {
    TFakePayroll payroll = PlanSiteCompany();
    payroll.Employees[0].Rates[0].Rate = 16;
    payroll.Employees[0].Fields["SOCIAL_SECURITY_NUMBER"] = "111-22-3333";
    TEEExportOptions options = PlanSiteOptions();
    options.ExportSSN = true;
    auto logger = std::make_shared<TRecordingLogger>();
    TPlanRun run = RunSync(sim_, PlanSite(), false, payroll, options, logger);
    // The plan text shows both SSNs masked to their last four digits and the rate labelled Default
    // payrate; its lines end in CRLF.
    EXPECT_EQ(run.Actions->ToText(),
              "TimeWorks records will be UPDATED for the following employees: \r\n\r\n"
              "Employee # 700:\r\n"
              "SSN, old value: \"*****6789\", new value: \"*****3333\"\r\n"
              "Default payrate, old value: \"15\", new value: \"16\"\r\n\r\n\r\n");
    // The rate is recorded as the second field, with its own date after the @.
    EXPECT_EQ(RecordedFields(sim_.Changes()[0])[1], "PAYRATE0=16@2020/01/01");
    // Neither the new nor the old full SSN may appear in the log.
    EXPECT_EQ(logger->AllText().find("111223333"), std::string::npos);
    EXPECT_EQ(logger->AllText().find("123456789"), std::string::npos);
}

// A value that can't be read as yes/no is an analysis error, not a planned change.
TEST_F(PlanEqualsRequestTest, AnUnreadableYesNoValueFailsTheRecordAndSendsNothing) {
    TFakePayroll payroll = PlanSiteCompany();
    payroll.Employees[0].Fields["LAST_NAME"] = "Tabel";
    // "maybe" is no yes/no value, so analysis of this employee fails.
    payroll.Employees[0].Additional["TWP_GPSMOBILE"] = "maybe";
    auto logger = std::make_shared<TRecordingLogger>();
    TPlanRun run = RunSync(sim_, PlanSite(), false, payroll, PlanSiteOptions(), logger);
    // The failure drops the whole record, so the LAST_NAME change set above is not planned either.
    EXPECT_EQ(run.AnalyzeErrors, 1);
    EXPECT_EQ(run.Actions->Count(), 0);
    EXPECT_TRUE(
        logger->Has("exception", "'maybe' is not a yes/no value (Geo Data Enabled (Gps Mobile))"));
    EXPECT_EQ(sim_.Changes().Size(), 0u);
}

// Consolidated mode rewrites the whole record: every parameter that differs from the record
// before must be a planned change, and every planned change must reach the record.
struct TParam {
    // Name is the request parameter the simulator records; Label is the field name the plan uses.
    const char* Name;
    const char* Label;
    const char* Before;  // the record's value in the simulator's data
    // Number parameters are compared as numbers, since the request holds them as JSON numbers, for
    // example 18.5 against the text "18.5".
    bool Number = false;
};
// Listed in the order the plan is expected to name its changed fields, because the two lists are
// compared as sequences.
const TParam kConsolidatedParams[] = {
    {"lastName", "Last name", "Cons"},
    {"firstName", "First name", "Connie"},
    {"middleName", "Middle initial", ""},
    {"ssn", "SSN", "987654321"},
    {"startDate", "Start date", "2019-03-01"},
    {"location", "Location (company)", "C8"},
    {"payRate0", "Default payrate", "18.5", true},
    {"payRate1", "Payrate 1", "0", true},
    {"payRate2", "Payrate 2", "0", true},
    {"payRate3", "Payrate 3", "0", true},
    {"dept", "Department", "D1"},
    {"cardnum1", "Card number 1", "800"},
    {"cardNum2", "Card number 2 (web login)", "cc"},
    {"password", "Password", "pw-old-800"},
    {"supervisor", "Supervisor", "Sam"},
};

const TCase kConsolidatedCases[] = {
    {"equal values", [](TFakeEmployee&, TEEExportOptions&) {}, {}},
    {"name differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["FIRST_NAME"] = "Con"; },
     {"First name"}},
    {"hire date differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["CURRENT_HIRE_DATE"] = "2019-03-02"; },
     {"Start date"}},
    {"rate differs",
     [](TFakeEmployee& e, TEEExportOptions&) {
         // A second rate fills payRate1, whose record value is 0, so only Payrate 1 changes.
         e.Rates.push_back({2.25, "", TDateTime()});
     },
     {"Payrate 1"}},
    {"department blank clears",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["CUSTOM_DEPARTMENT_NUMBER"] = ""; },
     {"Department"}},
    {"card number differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Fields["TIME_CLOCK_NUMBER"] = "5800"; },
     {"Card number 1"}},
    {"web login blank, clearing not allowed",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Additional.erase("SC_LOGIN_ID"); },
     {}},
    {"web login blank, clearing allowed",
     [](TFakeEmployee& e, TEEExportOptions& o) {
         // Without SC_LOGIN_ID, the record's web login "cc" is cleared only under
         // AllowClearingOfWebLogin.
         e.Additional.erase("SC_LOGIN_ID");
         o.AllowClearingOfWebLogin = true;
     },
     {"Card number 2 (web login)"}},
    {"password differs",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Additional["SC_PASSWORD"] = "pw-new-800"; },
     {"Password"}},
    {"supervisor blank, clearing not allowed",
     [](TFakeEmployee& e, TEEExportOptions&) { e.Additional["SC_SUPERVISOR"] = " "; },
     {}},
    {"supervisor blank, clearing allowed",
     [](TFakeEmployee& e, TEEExportOptions& o) {
         // A space counts as blank, just as an empty supervisor does in site mode.
         e.Additional["SC_SUPERVISOR"] = " ";
         o.AllowClearingOfSupervisor = true;
     },
     {"Supervisor"}},
    {"SSN differs",
     [](TFakeEmployee& e, TEEExportOptions& o) {
         // Differs from the record's 987654321 only in its last four digits.
         e.Fields["SOCIAL_SECURITY_NUMBER"] = "987-65-0000";
         o.ExportSSN = true;
     },
     {"SSN"}},
};

// Consolidated mode sends every parameter, so the request is checked by diffing it against the
// record's values before the run rather than by listing its fields.
TEST_F(PlanEqualsRequestTest, ConsolidatedModeChangesExactlyThePlannedFields) {
    for (const TCase& c : kConsolidatedCases) {
        SCOPED_TRACE(c.Name);
        sim_.Process().Reset();
        TFakePayroll payroll = PlanConsolidatedCompany();
        TEEExportOptions options = PlanSiteOptions();
        c.Change(payroll.Employees[0], options);
        auto logger = std::make_shared<TRecordingLogger>();

        TPlanRun run = RunSync(sim_, PlanConsolidatedSite(), true, payroll, options, logger);
        const TJson changes = sim_.Changes();
        EXPECT_EQ(logger->AllText().find("98765"), std::string::npos);  // SSNs are masked
        if (c.Sent.empty()) {
            EXPECT_EQ(run.Actions->ToText(), "");
            EXPECT_EQ(changes.Size(), 0u);
            continue;
        }
        ASSERT_EQ(run.Actions->Count(), 1);
        ASSERT_EQ(changes.Size(), 1u);
        // Plan labels, in the order the plan lists them.
        Texts planned;
        for (const TChangedFieldRec& change : run.Actions->Get(0).ChangedFields)
            planned.push_back(change.FieldName);
        Texts changed;
        const TJson& params = changes[0]["params"];
        // Parameters whose request value differs from the record before the run, in table order.
        for (const TParam& p : kConsolidatedParams) {
            const bool differs =
                p.Number ? std::fabs(params[p.Name].Number() - std::stod(p.Before)) > 1e-9
                         : params[p.Name].Text() != p.Before;
            if (differs) changed.push_back(p.Label);
        }
        // Every planned field must reach the request, and every changed parameter must have been
        // planned.
        EXPECT_EQ(planned, changed);
        EXPECT_EQ(planned, c.Sent);

        // The rewrite must leave a record that a second analysis finds current.
        TPlanRun again = RunSync(sim_, PlanConsolidatedSite(), true, payroll, options, logger);
        EXPECT_EQ(again.Actions->ToText(), "");
        EXPECT_EQ(SyncStatToString(again.Stat), "completed: all records were already up to date");
        EXPECT_EQ(sim_.Changes().Size(), 1u);
    }
}

}  // namespace
