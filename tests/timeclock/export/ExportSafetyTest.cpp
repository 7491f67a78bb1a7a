// The export against the time clock simulator where payroll data or the service could make it
// do harm: duplicate payroll codes, an employee that moved to another company of the site,
// employees without recent cards, and a service that stops answering. In every case a second
// run sends only what is still missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "PlanSupport.h"
#include "common/AppConfig.h"
#include "common/TextUtils.h"
#include "support/TestSupport.h"

namespace {

using namespace export_test;
using Texts = std::vector<std::string>;

// Runs the export's planning and sending against the time clock simulator, loaded with the
// planning site file, mostly through RunSync, which returns the planned actions and the resulting
// stat. Payroll data is a fake built from the plan company helpers and Person, and CountContaining
// counts log entries of one kind that contain a given text, so a warning can be shown to be logged
// exactly once per run. Each scenario is run again to check that a repeat run plans only what is
// still missing and that the simulator's recorded calls do not grow. One test calls
// TSwipeClockEmployeeUpdater directly, Analyze before Apply, so faults can be set up between
// planning and sending. The last test checks how LoadAppConfig reads the time limit of time clock
// calls.
int CountContaining(const TRecordingLogger& logger, const std::string& kind,
                    const std::string& part) {
    const Texts texts = logger.Texts(kind);
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.find(part) != std::string::npos;
    }));
}

// Person is called on a throwaway payroll so the new employee is not appended to the target.
// Inserting it at the front makes it the first row the export sees. The returned reference points
// into Employees and stays valid only until that vector grows.
TFakeEmployee& InsertFirst(TFakePayroll& payroll, const std::string& code, const std::string& first,
                           const std::string& last, const std::string& terminationCode,
                           const std::string& terminated) {
    TFakePayroll extra;
    TFakeEmployee copy =
        Person(extra, code, first, last, "2015-01-01", terminationCode, terminated);
    payroll.Employees.insert(payroll.Employees.begin(), copy);
    return payroll.Employees.front();
}

TEST(ExportSafetyTest, DuplicatePayrollCodesNeverTerminateOrGuessInBothModes) {
    TTimeClockSim sim("plan_sites.json");
    // Both modes share one simulator, so its state is reset before each mode. kept is the code
    // whose older terminated copy is inserted first.
    for (const bool consolidated : {false, true}) {
        SCOPED_TRACE(consolidated ? "consolidated" : "site");
        sim.Process().Reset();
        TFakePayroll payroll = consolidated ? PlanConsolidatedCompany() : PlanSiteCompany();
        const std::string kept = consolidated ? "800" : "700";
        const std::string keptName = consolidated ? "Connie Cons" : "Tess Table";
        // An older terminated copy listed first must not terminate (or stand for) the active one.
        InsertFirst(payroll, kept, "Old", "Copy", "T", "2019-05-01");
        // Two active rows with one code: which is meant cannot be told, so nothing is done,
        // even where one of them differs from the time clock.
        Person(payroll, "702", "Ann", "One", "2021-01-01");
        Person(payroll, "702", "Ann", "Two", "2021-01-01");
        // In site mode the plan company already has an active 701, so this adds a second active
        // row with that code.
        if (!consolidated) Person(payroll, "701", "Nick", "Other", "2020-01-01");
        TEEExportOptions options = PlanSiteOptions();
        auto logger = std::make_shared<TRecordingLogger>();

        // Two runs per mode. The logger is cleared each time, so each warning count applies to a
        // single run.
        for (int run = 0; run < 2; ++run) {
            logger->Entries.clear();
            TPlanRun result = RunSync(sim, consolidated ? PlanConsolidatedSite() : PlanSite(),
                                      consolidated, payroll, options, logger);
            // Every duplicate case ends with an empty plan and an up-to-date result, not an error.
            EXPECT_EQ(result.Actions->ToText(), "");
            EXPECT_EQ(SyncStatToString(result.Stat),
                      "completed: all records were already up to date");
            EXPECT_EQ(CountContaining(*logger, "warning",
                                      "2 Velmora employees have the same Employee Code (" + kept +
                                          "); " + keptName + " (active) is exported"),
                      1);
            EXPECT_EQ(CountContaining(*logger, "warning",
                                      "Velmora employees Ann One and Ann Two are all active with "
                                      "the same Employee Code (702); nothing is sent"),
                      1);
            if (!consolidated) {
                EXPECT_TRUE(logger->Has("warning",
                                        "Velmora employees Nico Nocard and Nick Other are all "
                                        "active with the same Employee Code (701); nothing is "
                                        "sent to TimeWorks for this code"));
            }
        }
        // Across both runs of a mode nothing reached the simulator.
        EXPECT_EQ(sim.Changes().Size(), 0u);
    }
}

// Code 810 is already used at location C9, which belongs to another company. It is reported as a
// warning, not an error, while 811 is created.
TEST(ExportSafetyTest, AnEmployeeOfAnotherCompanyOfTheSiteIsShownNotCreated) {
    TTimeClockSim sim("plan_sites.json");
    TFakePayroll payroll = PlanConsolidatedCompany();
    Person(payroll, "810", "Moe", "Moved", "2019-03-01");
    Person(payroll, "811", "Nell", "New", "2024-04-01");
    auto logger = std::make_shared<TRecordingLogger>();

    TPlanRun run = RunSync(sim, PlanConsolidatedSite(), true, payroll, PlanSiteOptions(), logger);
    EXPECT_EQ(run.Actions->ToText(),
              "TimeWorks records will be CREATED for the following employees: 811\r\n\r\n\r\n"
              "WARNING: TimeWorks records will NOT be changed for the following employees:\r\n"
              "Employee # 810: the Employee Code is used in TimeWorks at location C9 (another "
              "company); move or rename that record in TimeWorks\r\n\r\n\r\n");
    // The warning does not count in the stat, which reports only the one creation.
    EXPECT_EQ(SyncStatToString(run.Stat), "completed: 1 created");
    EXPECT_EQ(logger->Texts("warning"),
              Texts{"Employee 810 is not created: the Employee Code is used in TimeWorks at "
                    "location C9 (another company); move or rename that record in TimeWorks"});
    EXPECT_TRUE(logger->Texts("error").empty());
    EXPECT_TRUE(logger->Texts("exception").empty());

    // The repeat run plans no action but keeps the warning. The single recorded call shows 810 was
    // never sent.
    TPlanRun again = RunSync(sim, PlanConsolidatedSite(), true, payroll, PlanSiteOptions(), logger);
    EXPECT_EQ(again.Actions->Count(), 0);
    EXPECT_EQ(again.Actions->WarningCount(), 1);
    EXPECT_EQ(SyncStatToString(again.Stat), "completed: all records were already up to date");
    EXPECT_EQ(sim.Changes().Size(), 1u);
}

TEST(ExportSafetyTest, AnEmployeeWithoutCardsIsUpdatedWithEveryFieldShownAndLoggedOnce) {
    TTimeClockSim sim("plan_sites.json");
    TFakePayroll payroll = PlanSiteCompany();
    // Employees[1] is 701, which has no recent time card. Last name, email and home 1 are changed
    // on it.
    TFakeEmployee& nico = payroll.Employees[1];
    nico.Fields["LAST_NAME"] = "Nocardia";
    nico.Fields["EMAIL"] = "n@x";
    nico.Additional["TWP_HOME1"] = "H9";
    TEEExportOptions options;
    auto logger = std::make_shared<TRecordingLogger>();

    TPlanRun run = RunSync(sim, PlanSite(), false, payroll, options, logger);
    ASSERT_EQ(run.Actions->Count(), 1);
    // Only the last name can be compared. Home 1 and email are sent without a known old value, and
    // both are shown in the plan.
    EXPECT_EQ(run.Actions->ToText(),
              "TimeWorks records will be UPDATED for the following employees: \r\n\r\n"
              "Employee # 701:\r\n"
              "Last name, old value: \"Nocard\", new value: \"Nocardia\"\r\n"
              "Sent as well, current value unknown: Home 1 \"H9\", Email \"n@x\"\r\n\r\n\r\n");
    // The fields planned for the update are exactly the fields the simulator recorded.
    EXPECT_EQ(PlannedFields(run.Actions->Get(0)), RecordedFields(sim.Changes()[0]));
    // The note about incomplete comparison is logged once for the run and lists every such code,
    // here only 701.
    EXPECT_EQ(CountContaining(*logger, "event", "could not be fully compared"), 1);
    EXPECT_TRUE(logger->Has("event",
                            "1 employee could not be fully compared (no TimeWorks time card "
                            "yesterday or today; fields an update sends to them are shown with "
                            "an unknown old value): 701"));

    // A repeat run plans nothing, and the call count stays at one.
    TPlanRun again = RunSync(sim, PlanSite(), false, payroll, options, logger);
    EXPECT_EQ(again.Actions->ToText(), "");
    EXPECT_EQ(sim.Changes().Size(), 1u);
}

// Five employees to create; after the first the service stops answering.
TEST(ExportSafetyTest, AnUnreachableServiceStopsTheRunAndARepeatSendsOnlyWhatIsMissing) {
    TTimeClockSim sim("plan_sites.json");
    for (const bool consolidated : {false, true}) {
        SCOPED_TRACE(consolidated ? "consolidated" : "site");
        sim.Process().Reset();
        TFakePayroll payroll = consolidated ? PlanConsolidatedCompany() : PlanSiteCompany();
        // Codes 90 to 94 are new hires, giving five creations.
        for (int i = 0; i < 5; ++i)
            Person(payroll, "9" + std::to_string(i), "New", "Hire", "2025-01-01");
        const TSwipeClockConnectionParam site = consolidated ? PlanConsolidatedSite() : PlanSite();
        auto logger = std::make_shared<TRecordingLogger>();

        {
            // The updater lives only in this block, so the repeat runs below build their own.
            TSwipeClockEmployeeUpdater updater(site, consolidated, payroll, logger,
                                               TEEExportOptions(), sim.Endpoints(), SystemClock());
            TAnalyzeResult analysis;
            updater.Analyze(analysis);
            ASSERT_EQ(analysis.Actions->Count(), 5);
            // A site-mode creation is two calls (session, then the update), a consolidated one.
            // Three failing calls: the three actions after the first.
            sim.Process().Control("fault", Format(R"({"kind": "http500", "count": 3, "skip": %d})",
                                                  consolidated ? 1 : 2));
            testing_support::TScriptedInteraction progress;
            TSyncStat stat;
            updater.Apply(*analysis.Actions, progress, stat);
            // The four errors are the three uncertain actions plus the one not sent. Progress
            // advanced once for each of the four actions attempted.
            EXPECT_EQ(SyncStatToString(stat), "partially completed: 4 errors, 1 created");
            EXPECT_TRUE(logger->Has("error",
                                    "TimeWorks did not answer 3 actions in a row; sending "
                                    "stopped, 1 action not sent"));
            // Every action in one list, the lists adding up to the plan: an HTTP failure of
            // the server may come after the change was made.
            EXPECT_TRUE(logger->Has("warning",
                                    "5 actions planned: 1 sent, 0 failed, 3 uncertain, 1 not "
                                    "sent\r\nSent (1): Create 90\r\nUncertain (sent, but no "
                                    "answer came: TimeWorks may have carried them out; check "
                                    "these records before the next run) (3): Create 91, Create "
                                    "92, Create 93\r\nNot sent (1): Create 94"));
            EXPECT_EQ(progress.Steps, 4);
        }
        EXPECT_EQ(sim.Changes().Size(), 1u);

        // The repeat run plans 91 to 94, so the uncertain actions had not been carried out. A
        // third run finds nothing, and the total of five calls matches the five creations.
        TPlanRun again = RunSync(sim, site, consolidated, payroll, TEEExportOptions(), logger);
        EXPECT_EQ(GetListOfEECodesForAction(*again.Actions, TSyncActionKind::Create),
                  "91, 92, 93, 94");
        EXPECT_EQ(SyncStatToString(again.Stat), "completed: 4 created");
        TPlanRun third = RunSync(sim, site, consolidated, payroll, TEEExportOptions(), logger);
        EXPECT_EQ(SyncStatToString(third.Stat), "completed: all records were already up to date");
        EXPECT_EQ(sim.Changes().Size(), 5u);
    }
}

TEST(ExportSafetyTest, TheTimeLimitOfTimeClockCallsComesFromTheConfigurationFile) {
    // A private folder: a configuration file in one that others can write is refused.
    testing_support::TempDir folder;
    const std::filesystem::path file = folder.Path() / "velmora-tw-import.conf";
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // LoadAppConfig reads the file.
    auto load = [&](const std::string& text) {
        std::ofstream(file) << text;
        return LoadAppConfig(file.string()).TimeClockTimeoutSeconds;
    };
    // The default is 1800 seconds, and a file without the key keeps it. The key is found under a
    // section header.
    EXPECT_EQ(DefaultAppConfig().TimeClockTimeoutSeconds, 1800);
    EXPECT_EQ(load("[Time clock]\nTimeClockTimeoutSeconds = 90\n"), 90);
    EXPECT_EQ(load("Other=1\n"), 1800);
    // A value that is not a whole number of seconds in range is refused, naming the key.
    for (const char* bad : {"soon", "0", "2s", "-5", "86401", ""}) {
        const std::string message = testing_support::ErrorOf(
            [&] { load(std::string("TimeClockTimeoutSeconds=") + bad + "\n"); });
        EXPECT_NE(message.find("TimeClockTimeoutSeconds=\"" + std::string(bad) + "\""),
                  std::string::npos)
            << message;
    }
}

}  // namespace
