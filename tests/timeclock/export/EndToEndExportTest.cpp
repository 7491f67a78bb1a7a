// The employee export end to end: payroll employees fetched from the payroll simulator, the
// time clock side from the time clock simulator, both over TLS, in both modes.
#include <gtest/gtest.h>

#include "ExportSimSupport.h"
#include "RecordingLogger.h"
#include "common/Exceptions.h"
#include "payroll/EEFilter.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelEEData.h"
#include "support/ScriptedInteraction.h"
#include "timeclock/export/EmployeeExportRun.h"
#include "timeclock/export/VelEEExportPayroll.h"

namespace {

using export_test::FieldTexts;
using Texts = std::vector<std::string>;

// Runs the employee export end to end against two simulator processes: one answers payroll queries
// over TLS, the other stands in for the time clock service. Each test checks the operator's
// confirmation text, the logger's entries and the exact calls the time clock side recorded. Every
// test builds its setup with Setup and its payroll side with Payroll, then hands both to
// RunEmployeeExport. That run calls the payroll factory, so the payroll connection is opened only
// then. Consolidated mode pairs one company definition with its credentials, and site mode pairs
// the other. One recording logger is shared by the payroll connection and the run, so entries from
// both sides can be searched together.
const TVelCompanyDef kNorthwind{1, 11, "NW01", "Northwind Staffing", "NW", "Northwind"};
const TVelCompanyDef kHarbor{2, 21, "HF01", "Harbor Foods Retail", "HF", "Harbor Foods"};

// gtest constructs a new fixture for each test, so every test gets its own simulator objects,
// logger and unattended interaction.
class EndToEndExportTest : public ::testing::Test {
  protected:
    // The payroll simulator is started with the bureau data file from the source tree, and the
    // time clock simulator is started with the site file for this suite. The member initializers
    // run in the order the members are declared below.
    EndToEndExportTest()
        : payrollSim_(
              "payroll_server.py",
              {"--data", (testing_support::SourceDir() / "sim/data/payroll_bureau.json").string()}),
          timeClock_("export_e2e_sites.json"),
          logger_(std::make_shared<TRecordingLogger>()) {}

    // Returns a factory instead of a payroll object. Company and filter are captured by value, but
    // the fixture is captured through this, so the factory must not be called after the test ends.
    TExportPayrollFactory Payroll(const TVelCompanyDef& company, const TEEFilter& filter) {
        return [this, company, filter] {
            TVelAPIConnectionParam param;
            param.APIServerAddress = payrollSim_.Host();
            param.APIServerPort = payrollSim_.Port();
            param.Username = "operator";
            param.Password = "Payr0ll!";
            TVelServerEnvironment environment;
            // Verifying TLS against the simulator's own CA file lets the connection accept the
            // simulator's certificate.
            environment.CertificateFile = payrollSim_.CaFile();
            environment.QueryDirectory = (testing_support::SourceDir() / "data/queries").string();
            // A new connection is made each time the factory is called, so two runs in one test
            // each open their own connection.
            IVelAPIConnectionPtr connection = CreateVelAPIConnection(param, logger_, environment);
            // The inner factory is built and then called at once, and this returns what it
            // produces. Payroll-side interaction goes to quiet_, so the operator script records
            // only the export run's own questions; the first test asserts exactly one.
            return VelExportPayrollFactory(connection, company, filter, logger_, *quiet_)();
        };
    }

    // Consolidated mode takes the first credentials and kNorthwind, and site mode takes the second
    // set and kHarbor. Endpoints point the run at the time clock simulator. The fixed clock keeps
    // dates in the plan stable, and the site test replaces it.
    TEmployeeExportSetup Setup(bool consolidated) {
        TEmployeeExportSetup setup;
        setup.Consolidated = consolidated;
        setup.Connection = consolidated
                               ? TSwipeClockConnectionParam{"nw.api", "Nw-Secret-1", "NWC"}
                               : TSwipeClockConnectionParam{"hf.api", "Hf-Secret-2", "HFS"};
        setup.Company = consolidated ? kNorthwind : kHarbor;
        setup.Endpoints = timeClock_.Endpoints();
        setup.Clock = std::make_shared<export_test::TFixedClock>();
        return setup;
    }

    testing_support::SimulatorProcess payrollSim_;
    export_test::TTimeClockSim timeClock_;
    std::shared_ptr<TRecordingLogger> logger_;
    IUserInteractionPtr quiet_ = CreateUnattendedInteraction();
};

// Expected text of the single confirmation question in the consolidated test. Sections are
// separated by CRLF pairs, and the created codes keep payroll order, including the leading zero of
// 0114.
const char* kConsolidatedPlan =
    "TimeWorks records will be CREATED for the following employees: 103, 105, 112, 0114"
    "\r\n\r\n\r\n"
    "TimeWorks records will be UPDATED for the following employees: \r\n\r\n"
    "Employee # 101:\r\nLast name, old value: \"Adam\", new value: \"Adams\"\r\n\r\n\r\n"
    "WARNING: TimeWorks records will NOT be changed for the following employees:\r\n"
    "Employee # 102: several active TimeWorks records have this Employee Code; an update could "
    "not tell them apart\r\n\r\n\r\n";

// Only employees whose position status is F or P pass the filter. One queued yes answers the one
// confirmation. Code 102 is skipped because two active time clock records share it, and 108 fails
// analysis, so the result is partial.
TEST_F(EndToEndExportTest, ConsolidatedCompany) {
    TEEFilter filter;
    filter.EEPositionStatus.Use = true;
    filter.EEPositionStatus.Codes.Add("F");
    filter.EEPositionStatus.Codes.Add("P");
    testing_support::TScriptedInteraction operatorScript;
    operatorScript.QueueAnswer(true);
    TSyncStat stat =
        RunEmployeeExport(Setup(true), Payroll(kNorthwind, filter), logger_, operatorScript);

    ASSERT_EQ(operatorScript.Questions.size(), 1u);
    EXPECT_EQ(operatorScript.Questions[0], kConsolidatedPlan);
    EXPECT_TRUE(
        logger_->Has("warning", "TimeWorks employee Nora Nocode doesn't have Employee Code."));
    EXPECT_TRUE(logger_->Has("warning",
                             "TimeWorks employees Bob O'Brien (record 2) and Robert O'Brien "
                             "(record 3) have the same Employee Code (102); nothing is sent to "
                             "TimeWorks for this code"));
    // 108 has two different supervisors in payroll: it is not planned, the others go on.
    EXPECT_EQ(SyncStatToString(stat), "partially completed: 1 error, 4 created, 1 modified");
    EXPECT_TRUE(logger_->Has("exception",
                             "There is more than one entry for the additional field "
                             "'SC_SUPERVISOR' ('Ann Adams' and 'Bob O'Brien')"));
    // The short web password is only warned about; the run still sends its changes.
    EXPECT_TRUE(logger_->Has("warning", "Web password must be at least 8 characters"));

    const TJson changes = timeClock_.Changes();
    // Five calls: the update of 101 comes first, then the four creations.
    ASSERT_EQ(changes.Size(), 5u);
    const TJson& ann = changes[0]["params"];
    EXPECT_EQ(changes[0]["operation"].Text(), "UpdateEmployee");
    // Each update parameter is checked by name, and the streamed name labels whichever one fails.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"employeeCode", "101"},
                                                          {"employee", "1"},
                                                          {"lastName", "Adams"},
                                                          {"firstName", "Ann"},
                                                          {"designation", "Welder"},
                                                          {"location", "NW01"},
                                                          {"startDate", "2015-01-01"},
                                                          {"cardnum1", "5101"},
                                                          {"cardNum2", "ann.adams"},
                                                          {"password", "pw101"},
                                                          {"schedule", "DAY"},
                                                          {"payRate0", "0.0"}})
        EXPECT_EQ(ann[name].Text(), value) << name;
    Texts created;
    // Every call after the first must be a creation at the company's location code, in the same
    // order as the confirmation text lists them.
    for (size_t i = 1; i < changes.Size(); ++i) {
        EXPECT_EQ(changes[i]["operation"].Text(), "AddEmployee");
        EXPECT_EQ(changes[i]["params"]["location"].Text(), "NW01");
        created.push_back(changes[i]["params"]["employeeCode"].Text());
    }
    EXPECT_EQ(created, (Texts{"103", "105", "112", "0114"}));
    // The first creation carries a middle name, its start date, a first card number equal to its
    // employee code, and an empty ssn.
    const TJson& carla = changes[1]["params"];
    EXPECT_EQ(carla["lastName"].Text(), "Chen");
    EXPECT_EQ(carla["middleName"].Text(), "C");
    EXPECT_EQ(carla["startDate"].Text(), "2017-03-07");
    EXPECT_EQ(carla["cardnum1"].Text(), "103");
    EXPECT_EQ(carla["ssn"].Text(), "");
}

// Site mode, not interactive, so no question is asked and the plan is only logged as an event with
// details. UseTimeClockNumber and the rate, department and branch options widen what gets compared
// and sent.
TEST_F(EndToEndExportTest, SiteCompanyAndARunWithNothingLeft) {
    TEmployeeExportSetup setup = Setup(false);
    setup.Options.ExportRates = setup.Options.ExportDepartment = setup.Options.ExportBranch = true;
    setup.Options.UseTimeClockNumber = true;
    setup.Interactive = false;
    setup.SystemName = "TimeWorks";
    // The simulator dates what it stores by the real day: the period must be the real one.
    setup.Clock = SystemClock();
    testing_support::TScriptedInteraction unattended;
    TSyncStat stat = RunEmployeeExport(setup, Payroll(kHarbor, TEEFilter()), logger_, unattended);
    // Worked count: HF002, HF003 and HF009 are the three modified, HF004 is the one deleted
    // (marked terminated), and the six listed codes are the created.
    EXPECT_EQ(SyncStatToString(stat), "completed: 6 created, 3 modified, 1 deleted");
    const auto planned = std::find_if(logger_->Entries.begin(), logger_->Entries.end(),
                                      [](const TRecordingLogger::TEntry& e) {
                                          return e.Text == "Planned actions. See details.";
                                      });
    ASSERT_NE(planned, logger_->Entries.end());
    EXPECT_EQ(planned->Details,
              "TimeWorks records will be CREATED for the following employees: HF001, HF005, "
              "HF006, HF007, HF008, HF010\r\n\r\n\r\n"
              "TimeWorks records will be UPDATED for the following employees: \r\n\r\n"
              "Employee # HF002:\r\nDepartment, old value: \"100\", new value: \"200\"\r\n\r\n"
              "Employee # HF003:\r\nLast name, old value: \"Burg\", new value: \"Berg\"\r\n"
              // HF003 has no time card: the update also sends what could not be compared.
              "Sent as well, current value unknown: Default payrate \"15\", Payrate1 \"0\", "
              "Payrate2 \"0\", Payrate3 \"0\", Payrate4 \"0\", Payrate5 \"0\", Payrate6 \"0\", "
              "Payrate7 \"0\", Payrate8 \"0\", Payrate9 \"0\", Department \"100\", Email "
              "\"wen.berg@example.com\"\r\n\r\n"
              "Employee # HF009:\r\nEnd date, old value: \"2026/09/01\", new value: "
              "\"2026/09/15\"\r\n\r\n\r\n"
              "TimeWorks records will be MARKED AS TERMINATED for the following employees: "
              "HF004\r\n\r\n\r\n");

    // An update sends exactly its planned fields.
    const TJson changes = timeClock_.Changes();
    // Ten calls: the three updates and the termination come first in code order (HF002, HF003,
    // HF004, HF009), then the six creations starting at HF001.
    ASSERT_EQ(changes.Size(), 10u);
    EXPECT_EQ(FieldTexts(changes[0]), (Texts{"Department=200"}));
    const Texts hf003 = FieldTexts(changes[1]);
    // Thirteen fields for HF003: last name, default payrate, Payrate1 to Payrate9, department and
    // email, which is 1 + 1 + 9 + 1 + 1.
    ASSERT_EQ(hf003.size(), 13u);
    EXPECT_EQ(hf003[0], "LastName=Berg");
    // Rate fields carry an effective date next to their value; the first and second rate fields
    // are expected to carry different dates.
    EXPECT_EQ(changes[1]["params"]["Fields"][1]["FieldName"].Text(), "PAYRATE0");
    EXPECT_EQ(changes[1]["params"]["Fields"][1]["EffectiveDate"].Text(), "2026/01/01");
    EXPECT_EQ(changes[1]["params"]["Fields"][2]["EffectiveDate"].Text(), "1899/12/30");
    EXPECT_EQ(changes[1]["params"]["Identifier"].Text(), "HF003");
    EXPECT_EQ(changes[2]["operation"].Text(), "RemoveEmployee");
    EXPECT_EQ(changes[2]["params"]["employeeCode"].Text(), "HF004");
    // The termination is dated with dashes, while the end date update for HF009 sends the same day
    // with slashes.
    EXPECT_EQ(changes[2]["params"]["delDate"].Text(), "2026-09-15");
    EXPECT_EQ(FieldTexts(changes[3]), (Texts{"EndDate=2026/09/15"}));
    const Texts hf001 = FieldTexts(changes[4]);
    // A site-mode creation is sent as an update that adds the record if it is not found.
    EXPECT_EQ(changes[4]["params"]["AddIfNotFound"].Text(), "true");
    // Fields are checked for presence, not position. On failure the whole field list is printed.
    for (const char* field :
         {"EmployeeCode=HF001", "PAYRATE0=15.5", "PayRate1=16.25", "Department=100",
          "DEPARTMENT1=200", "LOGINS=hf001", "PASSWORD=s3cret"})
        EXPECT_NE(std::find(hf001.begin(), hf001.end(), field), hf001.end())
            << field << "\n"
            << JoinStrings(hf001, "\n");
    // The password sent to the time clock must never appear in any log text.
    EXPECT_EQ(logger_->AllText().find("s3cret"), std::string::npos);

    // Everything was sent: the next run finds the site up to date.
    logger_->Entries.clear();
    // The same setup run again plans nothing. The unchanged call count of ten shows nothing more
    // was sent.
    stat = RunEmployeeExport(setup, Payroll(kHarbor, TEEFilter()), logger_, unattended);
    EXPECT_EQ(SyncStatToString(stat), "completed: all records were already up to date");
    EXPECT_EQ(timeClock_.Changes().Size(), 10u);
}

TEST_F(EndToEndExportTest, AFailingEmployeeListEndsTheRunBeforeAnythingIsSent) {
    // The payroll simulator answers the query method with an HTTP 500 for the next five calls, so
    // reading the employee list fails.
    payrollSim_.Control(
        "fail",
        R"({"method": "vel.runQBQuery", "code": 500, "text": "Database offline", "count": 5})");
    testing_support::TScriptedInteraction operatorScript;
    // The failure reaches the caller as an exception after a failure warning is logged. No
    // question is asked and no time clock call is made.
    EXPECT_THROW(
        RunEmployeeExport(Setup(true), Payroll(kNorthwind, TEEFilter()), logger_, operatorScript),
        EqzException);
    EXPECT_TRUE(logger_->Has("warning", "TimeWorks&Plus employee records update failed"));
    EXPECT_TRUE(operatorScript.Questions.empty());
    EXPECT_EQ(timeClock_.Changes().Size(), 0u);
}

}  // namespace
