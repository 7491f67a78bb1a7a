// The synchronizer's rules against the time clock simulator, with the payroll side held in
// memory so that every case of the passes can be set up in one company.
#include <gtest/gtest.h>

#include "ExportSimSupport.h"
#include "FakeCompanies.h"
#include "RecordingLogger.h"
#include "common/Exceptions.h"
#include "support/ScriptedInteraction.h"
#include "timeclock/export/EmployeeExportRun.h"
#include "timeclock/export/SwipeClockEmployeeUpdater.h"

namespace {

using export_test::BranchOnly;
using export_test::ConsolidatedCompany;
using export_test::FieldTexts;
using export_test::RatesAndDepartments;
using export_test::SiteCompany;
using export_test::TTimeClockSim;
using Texts = std::vector<std::string>;

// Each action becomes one line, "Kind Name RecordIndex", followed by its changed fields as [label:
// old -> new]. A whole plan can then be compared as one string, and -1 marks actions with no
// matched record index.
std::string Describe(const ISyncActionsRO& actions) {
    std::string text;
    for (int i = 0; i < actions.Count(); ++i) {
        const TSyncActionInfo& a = actions.Get(i);
        text += SyncActionKindName(a.Action) + " " + a.Name + " " + std::to_string(a.RecordIndex);
        for (const TChangedFieldRec& c : a.ChangedFields)
            text += " [" + c.FieldName + ": " + c.OldValue + " -> " + c.NewValue + "]";
        text += "\n";
    }
    return text;
}

// Consolidated setup: the company's records share a database with other companies, and only
// records at this company's location are synchronized.
TEST(SynchronizerRulesTest, ConsolidatedAnalyzeAndApply) {
    TTimeClockSim sim;
    TFakePayroll payroll = ConsolidatedCompany();
    auto logger = std::make_shared<TRecordingLogger>();
    TSwipeClockEmployeeUpdater updater(TTimeClockSim::Consolidated(), true, payroll, logger,
                                       RatesAndDepartments(), sim.Endpoints(),
                                       std::make_shared<export_test::TFixedClock>());
    TAnalyzeResult result;
    updater.Analyze(result);

    // Employee 107 is counted as an error and gets no action in the plan.
    EXPECT_EQ(result.Errors, 1);  // 107: a pay rate that is not a number
    // The location compares after trimming but keeps its case, so " co1 " differs from "CO1". The
    // password change shows up with both sides masked.
    EXPECT_EQ(Describe(*result.Actions),
              "Update 101 1 [Last name: Baker -> Bakerman] [Location (company):  co1  -> CO1]"
              " [Password: ******** -> ********]\n"
              "Create 105 -1\n");
    // Of the records read, the one from another company and the one with no code do not count.
    EXPECT_EQ(updater.RecordCount(), 5);  // other company and the record without a code dropped
    // 900 belongs to another company of the site: creating it would fail on every run.
    EXPECT_EQ(logger->Texts("warning"),
              (Texts{"TimeWorks employee Ivy NoCode doesn't have Employee Code.",
                     "Employee 900 is not created: the Employee Code is used in TimeWorks at "
                     "location OTHER (another company); move or rename that record in "
                     "TimeWorks"}));
    EXPECT_TRUE(logger->Has("exception", "'abc' is not a valid floating point value"));
    // The new password is sent to the service, yet it must never appear in any log text.
    EXPECT_EQ(logger->AllText().find("new-pass-101"), std::string::npos);

    testing_support::TScriptedInteraction progress;
    TSyncStat stat;
    updater.Apply(*result.Actions, progress, stat);
    // One create and one modify; the progress interaction steps once per applied action.
    EXPECT_EQ(SyncStatToString(stat), "completed: 1 created, 1 modified");
    EXPECT_EQ(progress.Steps, 2);

    const TJson changes = sim.Changes();
    ASSERT_EQ(changes.Size(), 2u);
    // UpdateEmployee rewrites the whole record, so each parameter is sent, changed or not.
    // Designation, title, schedule and the other untouched fields carry the record's current
    // values, and rates arrive in one-decimal form, as "19.0".
    const TJson& update = changes[0]["params"];
    EXPECT_EQ(changes[0]["operation"].Text(), "UpdateEmployee");
    const std::pair<const char*, const char*> updateValues[] = {{"employeeCode", "101"},
                                                                {"employee", "2"},
                                                                {"lastName", "Bakerman"},
                                                                {"firstName", "Ben"},
                                                                {"designation", "Clerk"},
                                                                {"title", "Mr"},
                                                                {"ssn", ""},
                                                                {"dept", "D1"},
                                                                {"location", "CO1"},
                                                                {"supervisor", "Sam"},
                                                                {"startDate", "2018-01-15"},
                                                                {"lunch", "45"},
                                                                {"payRate0", "19.0"},
                                                                {"payRate1", "0.0"},
                                                                {"cardnum1", "101"},
                                                                {"cardNum2", "bbaker"},
                                                                {"cardNum3", "C3"},
                                                                {"password", "new-pass-101"},
                                                                {"schedule", "NIGHT"},
                                                                {"exportBlock", "1"}};
    // The streamed name labels which parameter failed.
    for (const auto& [name, value] : updateValues) EXPECT_EQ(update[name].Text(), value) << name;

    const TJson& add = changes[1]["params"];
    EXPECT_EQ(changes[1]["operation"].Text(), "AddEmployee");
    // A created record gets payroll values for the fields it covers, and blanks for the rest, such
    // as cardNum2 here.
    const std::pair<const char*, const char*> addValues[] = {{"employeeCode", "105"},
                                                             {"lastName", "Neu"},
                                                             {"firstName", "Nina"},
                                                             {"dept", "D2"},
                                                             {"location", "CO1"},
                                                             {"supervisor", "Sam"},
                                                             {"startDate", "2026-11-01"},
                                                             {"payRate0", "20.0"},
                                                             {"payRate1", "21.25"},
                                                             {"cardnum1", "5105"},
                                                             {"cardNum2", ""},
                                                             {"password", "pw105-long"},
                                                             {"exportBlock", "0"}};
    for (const auto& [name, value] : addValues) EXPECT_EQ(add[name].Text(), value) << name;
}

// Only employee 101 passes the filter. Its last name is set to match the record, and its
// additional fields are reduced to a password, so the payroll holds no web login and no
// supervisor.
TEST(SynchronizerRulesTest, ClearingPermissionsReachTheService) {
    TTimeClockSim sim;
    TFakePayroll payroll = ConsolidatedCompany();
    payroll.Filter = [](const TFakeEmployee& e) {
        return e.Fields.at("CUSTOM_EMPLOYEE_NUMBER") == "101";
    };
    payroll.Employees[1].Fields["LAST_NAME"] = "Baker";
    payroll.Employees[1].Additional = {{"SC_PASSWORD", "old-pass-1"}};  // no login, supervisor
    TEEExportOptions options = RatesAndDepartments();
    // With clearing allowed, the blank payroll login and supervisor win over the record's values
    // and are planned as changes to empty.
    options.AllowClearingOfSupervisor = options.AllowClearingOfWebLogin = true;
    auto logger = std::make_shared<TRecordingLogger>();
    TSwipeClockEmployeeUpdater updater(TTimeClockSim::Consolidated(), true, payroll, logger,
                                       options, sim.Endpoints(),
                                       std::make_shared<export_test::TFixedClock>());
    TAnalyzeResult result;
    updater.Analyze(result);
    // The password is not among the planned changes.
    EXPECT_EQ(Describe(*result.Actions),
              "Update 101 1 [Location (company):  co1  -> CO1] [Card number 2 (web login): "
              "bbaker -> ] [Supervisor: Sam -> ]\n");
    testing_support::TScriptedInteraction progress;
    TSyncStat stat;
    updater.Apply(*result.Actions, progress, stat);
    const TJson changes = sim.Changes();
    ASSERT_EQ(changes.Size(), 1u);
    EXPECT_EQ(changes[0]["params"]["supervisor"].Text(), "");
    EXPECT_EQ(changes[0]["params"]["cardNum2"].Text(), "");
    // Even so, the full-record update still carries the payroll password alongside the cleared
    // fields.
    EXPECT_EQ(changes[0]["params"]["password"].Text(), "old-pass-1");
}

// The site plan shared by the two site tests. It holds an email update for 201, a delete for 202,
// end-date updates for 203, 205, 206 and 209 (205's end date is cleared), and a create for 301.
const char* kSitePlan =
    "Update 201 1 [Email: old@x -> new@x]\n"
    "Delete 202 -1\n"
    "Update 203 -1 [End date: 2026/09/30 -> 2026/10/31]\n"
    "Update 205 5 [End date: 2026/05/01 -> ]\n"
    "Update 206 -1 [End date: 2026/01/01 -> 2026/02/01]\n"
    "Update 209 -1 [End date: 2026/01/01 -> 2026/03/01]\n"
    "Create 301 -1\n";

// Site setup: changes go out field by field through UpdateEmployeeFields, and only the branch is
// exported as the location.
TEST(SynchronizerRulesTest, SiteAnalyzeAndApply) {
    TTimeClockSim sim;
    TFakePayroll payroll = SiteCompany();
    // Payroll reports two different values of one additional field for 211. The run counts one
    // error, logs 211 as context, and leaves 211 out of the plan.
    payroll.Conflicting = {"211"};  // two different values of one additional field
    auto logger = std::make_shared<TRecordingLogger>();
    TSwipeClockEmployeeUpdater updater(TTimeClockSim::Site(), false, payroll, logger, BranchOnly(),
                                       sim.Endpoints(),
                                       std::make_shared<export_test::TFixedClock>());
    TAnalyzeResult result;
    updater.Analyze(result);
    EXPECT_EQ(result.Errors, 1);
    EXPECT_TRUE(logger->Has("context", "Employee Code=211"));
    EXPECT_TRUE(
        logger->Has("exception",
                    "There is more than one entry for the additional field 'TWP_SUPERVISOR' "
                    "('a' and 'b')"));
    EXPECT_EQ(Describe(*result.Actions), kSitePlan);
    // Three codes are skipped with a warning: a record with no code, code 208 held by two records,
    // and code 300 held by two active payroll employees.
    EXPECT_EQ(logger->Texts("warning"),
              (Texts{"TimeWorks employee Ivy NoCode doesn't have Employee Code.",
                     "TimeWorks employees Hal One (record 31) and Hal Two (record 32) have the "
                     "same Employee Code (208); nothing is sent to TimeWorks for this code",
                     "Velmora employees Pat New and Pat New are all active with the same "
                     "Employee Code (300); nothing is sent to TimeWorks for this code"}));
    // Only two employees fall into the custom fields period.
    EXPECT_EQ(updater.CustomFields().Count(), 2);  // 203 left before the period

    testing_support::TScriptedInteraction progress;
    TSyncStat stat;
    updater.Apply(*result.Actions, progress, stat);
    // The five modifications are 201, 203, 205, 206 and 209.
    EXPECT_EQ(SyncStatToString(stat), "completed: 1 created, 5 modified, 1 deleted");
    // Two active records share 208: an update by code could reach only one of them.
    EXPECT_NE(result.Actions->ToText().find("Employee # 208: several active TimeWorks records"),
              std::string::npos);

    const TJson changes = sim.Changes();
    // Each update sends exactly its planned fields.
    ASSERT_EQ(changes.Size(), 7u);
    // The changes come in plan order. An update sends UpdateEmployeeFields with AddIfNotFound
    // false and only its planned fields.
    EXPECT_EQ(changes[0]["operation"].Text(), "UpdateEmployeeFields");
    EXPECT_EQ(changes[0]["params"]["AddIfNotFound"].Text(), "false");
    EXPECT_EQ(FieldTexts(changes[0]), (Texts{"EMAIL=new@x"}));
    EXPECT_EQ(changes[1]["operation"].Text(), "RemoveEmployee");
    EXPECT_EQ(changes[1]["params"]["employeeCode"].Text(), "202");
    // The removal carries its date in dash form, while the plan shows end dates with slashes.
    EXPECT_EQ(changes[1]["params"]["delDate"].Text(), "2026-10-31");
    const char* updated[] = {"203", "205", "206", "209"};
    const char* fields[] = {"EndDate=2026/10/31", "EndDate=", "EndDate=2026/02/01",
                            "EndDate=2026/03/01"};
    for (size_t i = 0; i < 4; ++i) {
        const TJson& change = changes[2 + i];
        EXPECT_EQ(change["params"]["Identifier"].Text(), updated[i]);
        EXPECT_EQ(change["params"]["AddIfNotFound"].Text(), "false");
        EXPECT_EQ(FieldTexts(change), Texts{fields[i]}) << updated[i];
    }
    // The create uses the same operation with AddIfNotFound true.
    EXPECT_EQ(changes[6]["params"]["Identifier"].Text(), "301");
    EXPECT_EQ(changes[6]["params"]["AddIfNotFound"].Text(), "true");
    // The self-service password of 300 must stay out of the log as well.
    EXPECT_EQ(logger->AllText().find("ess-300-pw"), std::string::npos);
}

// The same plan is applied while the simulator rejects UpdateEmployeeFields.
TEST(SynchronizerRulesTest, SiteActionFailuresAreCountedAndTheRunGoesOn) {
    TTimeClockSim sim;
    TFakePayroll payroll = SiteCompany();
    auto logger = std::make_shared<TRecordingLogger>();
    TSwipeClockEmployeeUpdater updater(TTimeClockSim::Site(), false, payroll, logger, BranchOnly(),
                                       sim.Endpoints(),
                                       std::make_shared<export_test::TFixedClock>());
    TAnalyzeResult result;
    updater.Analyze(result);
    ASSERT_EQ(Describe(*result.Actions), kSitePlan);

    sim.Process().Control("fault", R"({"kind": "api12_failure", "operation":
        "UpdateEmployeeFields", "failure_reason": "Rejected", "comments": "by test"})");
    testing_support::TScriptedInteraction progress;
    TSyncStat stat;
    updater.Apply(*result.Actions, progress, stat);
    // The counts show that one call failed, 201's. The other four updates and the create still
    // went through, and the failure became one counted error.
    EXPECT_EQ(SyncStatToString(stat),
              "partially completed: 1 error, 1 created, 4 modified, 1 deleted");
    EXPECT_TRUE(
        logger->Has("exception", "TimeWorks API UpdateEmployeeFields failed: Rejected (by test)."));
    const TJson changes = sim.Changes();
    ASSERT_EQ(changes.Size(), 6u);
    // Only successful calls are recorded, so the list starts with the removal of 202.
    EXPECT_EQ(changes[0]["operation"].Text(), "RemoveEmployee");  // 201 was not sent
}

}  // namespace
