// The synchronizer's rules against the time clock simulator, with the payroll side held in
// memory so that every case of the passes can be set up in one company.
#include <gtest/gtest.h>

#include "ExportSimSupport.h"
#include "FakePayroll.h"
#include "RecordingLogger.h"
#include "common/Exceptions.h"
#include "support/ScriptedInteraction.h"
#include "timeclock/export/EmployeeExportRun.h"
#include "timeclock/export/SwipeClockEmployeeUpdater.h"

namespace {

using export_test::FieldTexts;
using export_test::TTimeClockSim;
using Texts = std::vector<std::string>;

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

TFakeEmployee& Person(TFakePayroll& payroll, const std::string& code, const std::string& first,
                      const std::string& last, const std::string& hired,
                      const std::string& terminationCode = "A",
                      const std::string& terminated = "") {
    TFakeEmployee& e = payroll.Add(code, terminationCode);
    e.Fields["FIRST_NAME"] = first;
    e.Fields["LAST_NAME"] = last;
    e.Fields["CURRENT_HIRE_DATE"] = hired;
    e.Fields["CURRENT_TERMINATION_DATE"] = terminated;
    return e;
}

// The consolidated company CO1 of site 5005.
TFakePayroll ConsolidatedCompany() {
    TFakePayroll p;
    p.CompanyCode = "CO1";
    TFakeEmployee* e = &Person(p, "100", "Amy", "Archer", "2019-03-01");
    e->Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D1";
    e->Rates = {{18.5, "", TDateTime()}};
    e = &Person(p, "101", "Ben", "Bakerman", "2018-01-15");
    e->Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D1";
    e->Fields["TIME_CLOCK_NUMBER"] = "101";
    e->Rates = {{19, "", TDateTime()}};
    e->Additional = {{"SC_PASSWORD", "new-pass-101"}, {"SC_LOGIN_ID", "bbaker"}};
    Person(p, "103", "Cal", "Gone", "2017-05-05", "T", "2026-10-15");
    Person(p, "104", "Dee", "Left", "2017-05-05", "T", "2026-02-01");
    e = &Person(p, "105", "Nina", "Neu", "2026-11-01");
    e->Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D2";
    e->Fields["TIME_CLOCK_NUMBER"] = "5105";
    e->Rates = {{20, "", TDateTime()}, {21.25, "", TDateTime()}};
    e->Additional = {{"SC_SUPERVISOR", "Sam"}, {"SC_PASSWORD", "pw105-long"}};
    e = &Person(p, "106", "Rita", "Rejected", "2026-11-01");
    e->Fields["POSITION_STATUS"] = "X";
    Person(p, "107", "Gil", "Badrate", "2020-02-02");
    Person(p, "900", "Oscar", "Other", "");
    p.Filter = [](const TFakeEmployee& e) {
        auto found = e.Fields.find("POSITION_STATUS");
        return found == e.Fields.end() || found->second != "X";
    };
    return p;
}

TEEExportOptions RatesAndDepartments() {
    TEEExportOptions options;
    options.ExportRates = options.ExportDepartment = true;
    return options;
}

TEST(SynchronizerRulesTest, ConsolidatedAnalyzeAndApply) {
    TTimeClockSim sim;
    TFakePayroll payroll = ConsolidatedCompany();
    auto logger = std::make_shared<TRecordingLogger>();
    TSwipeClockEmployeeUpdater updater(TTimeClockSim::Consolidated(), true, payroll, logger,
                                       RatesAndDepartments(), sim.Endpoints(),
                                       std::make_shared<export_test::TFixedClock>());
    TAnalyzeResult result;
    updater.Analyze(result);

    EXPECT_EQ(result.Errors, 1);  // 107: a pay rate that is not a number
    EXPECT_EQ(Describe(*result.Actions),
              "Update 101 1 [Last name: Baker -> Bakerman] [Location (company):  co1  -> CO1]"
              " [Password: ******** -> ********]\n"
              "Create 105 -1\n"
              "Create 900 -1\n");
    EXPECT_EQ(updater.RecordCount(), 5);  // other company and the record without a code dropped
    EXPECT_EQ(logger->Texts("warning"),
              Texts{"TimeWorks employee Ivy NoCode doesn't have Employee Code."});
    EXPECT_TRUE(logger->Has("exception", "'abc' is not a valid floating point value"));
    EXPECT_EQ(logger->AllText().find("new-pass-101"), std::string::npos);

    testing_support::TScriptedInteraction progress;
    TSyncStat stat;
    updater.Apply(*result.Actions, progress, stat);
    // 900 belongs to another company of the site: the service refuses a second record with
    // its code; the failure is counted and the run goes on.
    EXPECT_EQ(SyncStatToString(stat), "partially completed: 1 error, 1 created, 1 modified");
    EXPECT_TRUE(logger->Has(
        "exception", "TimeWorks service fault (127.0.0.1:" + std::to_string(sim.Process().Port()) +
                         "): Employee code 900 already exists [soap:Client]"));
    EXPECT_EQ(progress.Steps, 3);

    const TJson changes = sim.Changes();
    ASSERT_EQ(changes.Size(), 2u);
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
    for (const auto& [name, value] : updateValues) EXPECT_EQ(update[name].Text(), value) << name;

    const TJson& add = changes[1]["params"];
    EXPECT_EQ(changes[1]["operation"].Text(), "AddEmployee");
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

}  // namespace
