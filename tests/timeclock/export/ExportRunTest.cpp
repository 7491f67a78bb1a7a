// The whole export run: confirmation, reporting and failures, against the time clock
// simulator with the payroll side held in memory.
#include <gtest/gtest.h>

#include "ExportSimSupport.h"
#include "FakeCompanies.h"
#include "RecordingLogger.h"
#include "common/Exceptions.h"
#include "support/ScriptedInteraction.h"
#include "timeclock/export/EmployeeExportRun.h"

namespace {

using export_test::TTimeClockSim;

// Drives RunEmployeeExport against the time clock simulator, with payroll data held in an
// in-memory fake, and checks the operator dialogue, the log and the simulator's recorded calls.
// RunSetup picks the connection and export options by mode, and derives the system name used in
// every message from the interactive flag. Company turns a fake payroll builder into the factory
// the run calls, with an optional adjustment. The tests cover three sequences: a declined
// confirmation; a confirmed run followed by a run with nothing left; and an unattended run
// followed by one where the service faults.
TEmployeeExportSetup RunSetup(const TTimeClockSim& sim, bool consolidated, bool interactive) {
    TEmployeeExportSetup setup;
    setup.Connection = consolidated ? TTimeClockSim::Consolidated() : TTimeClockSim::Site();
    setup.Consolidated = consolidated;
    setup.Options = consolidated ? export_test::RatesAndDepartments() : export_test::BranchOnly();
    setup.Company = {1, 11, "CO1", "Company One", "C1", "Client One"};
    setup.SystemName = interactive ? "TimeWorks&Plus" : "TimeWorks";
    setup.Interactive = interactive;
    setup.Endpoints = sim.Endpoints();
    setup.Clock = std::make_shared<export_test::TFixedClock>();
    return setup;
}

// Each call of the factory builds a fresh fake through make, so an adjustment made for one run
// never carries over to another. An empty adjust is skipped.
TExportPayrollFactory Company(std::function<TFakePayroll()> make,
                              std::function<void(TFakePayroll&)> adjust = {}) {
    return [make, adjust] {
        auto payroll = std::make_unique<TFakePayroll>(make());
        if (adjust) adjust(*payroll);
        return std::unique_ptr<IExportPayroll>(std::move(payroll));
    };
}

TEST(ExportRunTest, DeclinedConfirmationSendsNothing) {
    TTimeClockSim sim;
    auto logger = std::make_shared<TRecordingLogger>();
    testing_support::TScriptedInteraction operatorScript;
    operatorScript.QueueAnswer(false, "TimeWorks records will be UPDATED");
    // Reaching FAIL means the run returned normally. Answering No must end the run with
    // EAbortSilent.
    try {
        RunEmployeeExport(RunSetup(sim, false, true), Company(export_test::SiteCompany), logger,
                          operatorScript);
        FAIL() << "no exception";
    } catch (const EAbortSilent&) {
        // The operator's choice: silent, like any question answered No.
    }
    // Nothing reached the simulator, and exactly one question was asked.
    EXPECT_EQ(sim.Changes().Size(), 0u);
    ASSERT_EQ(operatorScript.Questions.size(), 1u);
    // The plan is logged as an event whose details are the same text the operator was asked about.
    const auto planned = std::find_if(logger->Entries.begin(), logger->Entries.end(), [](auto& e) {
        return e.Kind == "event" && e.Text == "Planned actions. See details.";
    });
    ASSERT_NE(planned, logger->Entries.end());
    EXPECT_EQ(planned->Details, operatorScript.Questions[0]);
    // Cancelling is logged as an event, not reported as a failure, and shows no message.
    EXPECT_TRUE(logger->Has("event", "User cancelled operation"));
    EXPECT_FALSE(logger->Has("warning", "TimeWorks&Plus employee records update failed"));
    EXPECT_TRUE(operatorScript.Messages.empty());
    // Every progress wait opened was closed, even though the run ended with an exception. The two
    // captions are recorded in the order they were opened.
    EXPECT_EQ(operatorScript.OpenWaits, 0);
    EXPECT_EQ(operatorScript.Waits,
              (std::vector<std::string>{"TimeWorks&Plus employee records update", "Preparing"}));
}

TEST(ExportRunTest, ConfirmedRunReportsThenASecondRunFindsNothingToDo) {
    TTimeClockSim sim;
    auto logger = std::make_shared<TRecordingLogger>();
    testing_support::TScriptedInteraction operatorScript;
    // The answer's text argument names the part of the question expected here: the creation of
    // 105.
    operatorScript.QueueAnswer(true, "CREATED for the following employees: 105\r\n");
    TSyncStat stat =
        RunEmployeeExport(RunSetup(sim, true, true), Company(export_test::ConsolidatedCompany),
                          logger, operatorScript);
    // 107 could not be analysed; 900 is another company's code on the site, shown not sent.
    EXPECT_EQ(SyncStatToString(stat), "partially completed: 1 error, 1 created, 1 modified");
    const std::string report =
        "TimeWorks&Plus employee records update partially completed: 1 error, 1 created, "
        "1 modified";
    // A partial result is shown to the operator as an error and logged as a warning with the same
    // text.
    EXPECT_EQ(operatorScript.Errors, (std::vector<std::string>{report}));
    EXPECT_TRUE(logger->Has("warning", report));
    EXPECT_TRUE(logger->Has("event", "TimeWorks&Plus employee records update started"));
    EXPECT_TRUE(logger->Has("context", "Company#=CO1"));
    // Two calls: the creation of 105 and the one modification.
    EXPECT_EQ(sim.Changes().Size(), 2u);

    // Without the two troublemakers nothing is left to do: no question, nothing sent.
    logger->Entries.clear();
    testing_support::TScriptedInteraction second;
    stat = RunEmployeeExport(RunSetup(sim, true, true),
                             Company(export_test::ConsolidatedCompany,
                                     [](TFakePayroll& p) {
                                         // The second run's payroll drops codes 107, 900 and 106.
                                         // What remains needs no change, so nothing is planned.
                                         p.Filter = [](const TFakeEmployee& e) {
                                             const std::string code =
                                                 e.Fields.at("CUSTOM_EMPLOYEE_NUMBER");
                                             return code != "107" && code != "900" && code != "106";
                                         };
                                     }),
                             logger, second);
    // With nothing planned there is no question and no plan event. The operator gets only a
    // completion message, and the call count stays at two.
    EXPECT_EQ(SyncStatToString(stat), "completed: all records were already up to date");
    EXPECT_TRUE(second.Questions.empty());
    EXPECT_EQ(second.Messages,
              (std::vector<std::string>{"TimeWorks&Plus employee records update completed"}));
    EXPECT_TRUE(logger->Has("event",
                            "TimeWorks&Plus employee records update completed: all records were "
                            "already up to date"));
    EXPECT_FALSE(logger->Has("event", "Planned actions. See details."));
    EXPECT_EQ(sim.Changes().Size(), 2u);
}

TEST(ExportRunTest, UnattendedRunAppliesWithoutAskingAndAServiceFailureEndsIt) {
    TTimeClockSim sim;
    auto logger = std::make_shared<TRecordingLogger>();
    testing_support::TScriptedInteraction noQuestions;
    // Unattended: the plan is applied without a question, and the result is only logged, with no
    // message.
    TSyncStat stat = RunEmployeeExport(RunSetup(sim, false, false),
                                       Company(export_test::SiteCompany), logger, noQuestions);
    EXPECT_EQ(SyncStatToString(stat), "completed: 1 created, 5 modified, 1 deleted");
    EXPECT_TRUE(noQuestions.Questions.empty());
    EXPECT_TRUE(noQuestions.Messages.empty());
    EXPECT_TRUE(logger->Has(
        "event", "TimeWorks employee records update completed: 1 created, 5 modified, 1 deleted"));
    // Seven calls, which are 1 creation + 5 modifications + 1 deletion.
    EXPECT_EQ(sim.Changes().Size(), 7u);

    // The employee list cannot be read: the run fails before anything is sent.
    sim.Process().Control("fault", R"({"kind": "soap_fault", "text": "Service down"})");
    logger->Entries.clear();
    EXPECT_THROW(RunEmployeeExport(RunSetup(sim, false, false), Company(export_test::SiteCompany),
                                   logger, noQuestions),
                 EqzException);
    EXPECT_TRUE(logger->Has("warning", "TimeWorks employee records update failed"));
    // The count stays at seven, so nothing was sent, and no progress wait was left open.
    EXPECT_EQ(sim.Changes().Size(), 7u);
    EXPECT_EQ(noQuestions.OpenWaits, 0);
}

}  // namespace
