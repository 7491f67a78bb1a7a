// The two task kinds run by the program's adapter against the payroll and time clock
// simulators: batch selection, the import's outcome, refusals, unknown kinds.
#include <gtest/gtest.h>

#include <filesystem>

#include "SchedulerTestSupport.h"
#include "SimulatorPairTest.h"
#include "common/ConnectionSettings.h"
#include "common/SettingsINI.h"
#include "common/TextUtils.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "scheduler/TaskArchive.h"
#include "support/MiniJson.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"
#include "support/TimeClockSimEndpoints.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/import/TCImportOptions.h"

namespace fs = std::filesystem;
using namespace scheduler_test;
using testing_support::ReadFileText;
using testing_support::SimulatorProcess;
using testing_support::TempDir;

namespace {

// Two companies share client C100 (NW01 and NW02), which the bureau simulator uses for the
// multi-batch and earnings cases. kHarbor matches Harbor().
const TVelCompanyDef kHarbor = BureauCompany(2, 21, "HF01", "C200");
const TVelCompanyDef kNorthwind = BureauCompany(1, 11, "NW01", "C100");
const TVelCompanyDef kNorthwindLogistics = BureauCompany(1, 12, "NW02", "C100");

// Each test gets fresh settings that point the payroll API at the payroll simulator and give each
// company its time clock connection.
class SwipeClockTaskAdapterTest : public TSimulatorPairTest {
  protected:
    void SetUp() override {
        // Resets both simulators before the settings are rebuilt.
        TSimulatorPairTest::SetUp();
        appSettings = std::make_shared<TqzSettingsINI>("", "Settings");
        TVelAPIConnectionParam connection;
        connection.APIServerAddress = "127.0.0.1";
        connection.APIServerPort = payroll->Port();
        connection.Username = "operator";
        connection.Password = "Payr0ll!";
        connection.SavePassword = true;
        SaveVelAPIConnectionParam(connection, *appSettings, "");
        // Settings are stored per company under CompanyUniquePath. Both Northwind companies get
        // the same credentials and site code, so they differ only in the payroll data.
        SaveConnectionSettings({"harbor.api", "Harbor-Secret-21", "HF01", true}, *appSettings,
                               CompanyUniquePath(kHarbor));
        for (const auto& company : {kNorthwind, kNorthwindLogistics})
            SaveConnectionSettings({"northwind.api", "Northwind-Secret-11", "NW01", true},
                                   *appSettings, CompanyUniquePath(company));
    }

    // Builds a new adapter each time. It trusts the simulators' CA files and reads its payroll
    // queries from the source tree's data/queries folder.
    ITaskAdapterPtr Adapter() {
        TTaskAdapterContext context;
        context.PayrollEnvironment.CertificateFile = payroll->CaFile();
        context.PayrollEnvironment.QueryDirectory =
            (testing_support::SourceDir() / "data" / "queries").string();
        return std::make_shared<TSwipeClockTaskAdapter>(
            true, appSettings, context,
            testing_support::TimeClockSimEndpoints(timeclock->BaseUrl(), timeclock->CaFile(),
                                                   30000));
    }
    // The run environment gives the task store, the HTML folder with a trailing slash, an archive
    // writer that calls 7z, and a default mailer.
    TTaskRunEnvironment Env() {
        return TTaskRunEnvironment{
            store, (testing_support::SourceDir() / "data" / "html").string() + "/",
            [](const std::string& archive, const std::vector<TArchiveEntry>& entries) {
                Write7zArchive("/usr/bin/7z", "adapter-test", archive, entries);
            },
            TTaskMailer{}};
    }
    // Runs the task and returns the code and the run's debug log.
    std::pair<uint16_t, std::string> Run(const IScheduledTaskPtr& task) {
        // Keeping the adapter lets a test read ReportNotes after the run has ended.
        lastAdapter = Adapter();
        // The adapter is run by GUID through ExecuteScheduledTask, so the task is loaded from the
        // store rather than taken from the in-memory object.
        uint16_t code = ExecuteScheduledTask(task->GUID(), lastAdapter, TTaskRunOptions{}, Env());
        auto runs = task->GetTaskResults();
        std::string debug;
        // Each pass overwrites debug, so the log returned belongs to the last listed result. If
        // there are no results, it stays empty.
        for (const auto& run : runs)
            debug = ReadFileText(task->GetTaskResultFiles(run.Folder).DebugLogFile);
        return {code, debug};
    }
    // allowEarnings sets the option that permits importing into batches that already have user
    // earning lines.
    IScheduledTaskPtr ImportTask(const TVelCompanyDef& company, bool allowEarnings = false) {
        TTCImportOptions options;
        options.AllowImportToBatchesWithUserEarningLines = allowEarnings;
        return NewTCImportTask(store, company, options);
    }

    TempDir temp;
    // The clock is fixed at 2026-12-15 07:00, after the end of the batch period in kHarborBatch on
    // 2026-12-12.
    TTaskStore store{(temp.Path() / "Tasks").string(),
                     std::make_shared<TFixedClock>(At(2026, 12, 15, 7, 0, 0))};
    IqzSettingsPtr appSettings;
    ITaskAdapterPtr lastAdapter;  // of the last Run
};

TEST_F(SwipeClockTaskAdapterTest, ImportIntoTheOnlyOpenBatchSucceeds) {
    // Replaces the bureau's batches with Harbor's single open batch, 6001.
    payroll->Control("data", kHarborBatch);
    auto [code, debug] = Run(ImportTask(kHarbor));
    EXPECT_EQ(code, 0) << debug;
    EXPECT_NE(debug.find("Executing task \"Timeclock Data Import\""), std::string::npos);
    EXPECT_NE(debug.find("Timeclock data import completed"), std::string::npos) << debug;
    std::string imports = payroll->Control("imports");
    // The payroll simulator records each import together with its target batch.
    EXPECT_NE(imports.find("\"batch\": 6001"), std::string::npos) << imports;
}

// Rejected lines are warnings: the run partly succeeded, even when nothing was accepted.
TEST_F(SwipeClockTaskAdapterTest, RejectedLinesEndTheRunWithWarnings) {
    // Two E/D codes replace the company's known codes. With them, one of the site's three check
    // lines is still rejected.
    const std::string regular =
        R"({"CL_NBR": 2, "CO_NBR": 21, "Custom_E_D_Code_Number": "E01", "DESCRIPTION": "Regular",
            "CODE_AND_DESCRIPTION": "E01 - Regular", "E_D_CODE_TYPE": "EA"},
           {"CL_NBR": 2, "CO_NBR": 21, "Custom_E_D_Code_Number": "E02", "DESCRIPTION": "Overtime",
            "CODE_AND_DESCRIPTION": "E02 - Overtime", "E_D_CODE_TYPE": "EB"})";
    struct TCase {
        std::string Codes;  // the company's E/D codes the payroll server knows
        std::string Warning;
    } cases[] = {
        {regular,
         "Timeclock data import partially completed: 1 check line was rejected, 2 were "
         "accepted. See details."},
        {"", "Timeclock data import failed: all check lines were rejected. See details."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Warning);
        // The fixture's reset runs once per test, so each case resets the payroll simulator itself
        // before loading its data.
        payroll->Reset();
        payroll->Control("data", kHarborBatch);
        // An empty Codes string leaves the company with no E/D codes at all, so every line is
        // rejected.
        payroll->Control("data", R"({"key": "ed_codes", "rows": [)" + c.Codes + "]}");
        auto [code, debug] = Run(ImportTask(kHarbor));
        // Code 1 is expected whether some or none of the lines were accepted.
        EXPECT_EQ(code, 1) << debug;
        EXPECT_NE(debug.find("Warning: " + c.Warning), std::string::npos) << debug;
    }
}

// The check before sending in a task: warnings alone send the file and end the run with
// warnings; any error sends nothing and fails the run. The log lists the problems either way.
TEST_F(SwipeClockTaskAdapterTest, ProblemsFoundBeforeSendingDecideTheRunsOutcome) {
    // The good card is an eight-hour line (28800 seconds) inside the period. The unknown card
    // belongs to an employee the payroll company lacks. The outside card falls on 2026-12-20,
    // after the 2026-12-12 period end.
    const std::string good =
        R"({"employee": "HF001", "states": [{"variables": {"Location": "N"}}], "lines": [
            {"post_date": "2026-12-01", "non_ot_seconds": 28800, "ot1_seconds": 0,
             "ot2_seconds": 0, "variables": {}}]})";
    const std::string unknown =
        R"({"employee": "HF999", "states": [{"variables": {"Location": "N"}}], "lines": [
            {"post_date": "2026-12-02", "non_ot_seconds": 3600, "ot1_seconds": 0,
             "ot2_seconds": 0, "variables": {}}]})";
    const std::string outside =
        R"({"employee": "HF002", "states": [{"variables": {"Location": "N"}}], "lines": [
            {"post_date": "2026-12-20", "outside_period": true, "non_ot_seconds": 3600,
             "ot1_seconds": 0, "ot2_seconds": 0, "variables": {}}]})";
    struct TCase {
        std::string Cards;
        uint16_t Code;
        bool Sent;
        std::string Listed;
        std::string ReportNote;  // the counts the report mail carries
    } cases[] = {
        {good + "," + unknown, 1, true,
         "Warning: employee HF999, 2026-12-02: The payroll company has no employee HF999",
         "The check before sending found 0 errors, 1 warning, 0 notes."},
        {good + "," + unknown + "," + outside, 2, false,
         "Error: employee HF002 Vera Zhang, 2026-12-20, time card 3, line 1: The time card line "
         "of 2026-12-20 lies outside the pay period",
         "The check before sending found 1 error, 1 warning, 0 notes: nothing was sent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Listed);
        payroll->Reset();
        timeclock->Reset();
        payroll->Control("data", kHarborBatch);
        // Replaces the site's time cards with the case's cards, in the order given.
        timeclock->Control("cards", R"({"site": "HF01", "time_cards": [)" + c.Cards + "]}");
        auto [code, debug] = Run(ImportTask(kHarbor));
        EXPECT_EQ(code, c.Code) << debug;
        EXPECT_NE(debug.find(c.Listed), std::string::npos) << debug;
        EXPECT_NE(debug.find("Checking the import before sending"), std::string::npos);
        std::string imports = payroll->Control("imports");
        // Checks that an import reached batch 6001 exactly when the case expects the file to be
        // sent.
        EXPECT_EQ(imports.find("\"batch\": 6001") != std::string::npos, c.Sent) << imports;
        // Exactly one report note is expected, carrying the counts from the check.
        EXPECT_EQ(lastAdapter->ReportNotes(), std::vector<std::string>{c.ReportNote});
    }
}

TEST_F(SwipeClockTaskAdapterTest, BatchesThatCannotBeChosenOrUsedFailTheRun) {
    struct TCase {
        TVelCompanyDef Company;
        // An empty Payrolls string keeps the simulator's own payroll rows.
        std::string Payrolls;  // replacement TMP_PR rows, empty: the bureau's own
        std::string Message;
    } cases[] = {
        {kNorthwind, "", "More than one batch in payroll. Cannot select automatically."},
        {kNorthwindLogistics, "",
         "This payroll batch already has checks with earnings. You may be doing import second "
         "time."},
        {kHarbor,
         R"([{"CL_NBR": 2, "CO_NBR": 21, "PR_NBR": 2101, "RUN_NUMBER": 1, "CHECK_DATE": "2026-12-19", "PAYROLL_TYPE": "R", "STATUS": "P"}])",
         "No payrolls with status \"W\""},
        {kHarbor,
         R"([{"CL_NBR": 2, "CO_NBR": 21, "PR_NBR": 2101, "RUN_NUMBER": 1, "CHECK_DATE": "2026-12-19", "PAYROLL_TYPE": "R", "STATUS": "W"},
             {"CL_NBR": 2, "CO_NBR": 21, "PR_NBR": 2102, "RUN_NUMBER": 1, "CHECK_DATE": "2026-12-05", "PAYROLL_TYPE": "S", "STATUS": "W"}])",
         "More than one payroll with status \"W\". Cannot select automatically."},
        {BureauCompany(2, 99, "XX", "C200"), "", "Company with internal number 99 not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        payroll->Reset();
        if (!c.Payrolls.empty())
            payroll->Control("data", R"({"key": "payrolls", "rows": )" + c.Payrolls + "}");
        auto [code, debug] = Run(ImportTask(c.Company));
        // Each of these refusals fails the run with code 2.
        EXPECT_EQ(code, 2);
        EXPECT_NE(debug.find(c.Message), std::string::npos) << debug;
        EXPECT_NE(debug.find("Timeclock data import failed"), std::string::npos);
        // Logged out while the adapter lives on: the run's slot goes to the next run.
        EXPECT_EQ(TJson::Parse(payroll->Control("sessions"))["active"].Number(), 0);
    }
    // The payroll simulator was reset for each case, so this reads the imports of the final case
    // only.
    EXPECT_EQ(payroll->Control("imports").find("lines"), std::string::npos)
        << "nothing was imported";
}

TEST_F(SwipeClockTaskAdapterTest, UnknownKindFailsAsAnErrorAndDescribeNamesTheOptions) {
    // A task of a kind the adapter has no method for. The message expected below names the method
    // it looked up.
    auto task = store.NewTask("Payout", "Payout", kHarbor);
    auto [code, debug] = Run(task);
    EXPECT_EQ(code, 2);
    EXPECT_NE(debug.find("Cannot find method <Payout_Execute> in <TSwipeClockTaskAdapter>"),
              std::string::npos)
        << debug;

    // A separate logger with a recording sink captures Describe's blocks, since Describe runs
    // outside any task run.
    TTestLogger log;
    std::string text;
    auto import = ImportTask(kHarbor, true);
    // The task is reloaded from the store so that Describe sees its saved options, including the
    // earnings option set above.
    Adapter()->Describe(log.Logger, store.LoadTask(import->GUID()), text);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(std::find(log.Sink->Blocks.begin(), log.Sink->Blocks.end(),
                        "Describing task \"Timeclock Data Import\""),
              log.Sink->Blocks.end());
}

}  // namespace

namespace {

TEST_F(SwipeClockTaskAdapterTest, ExportSendsThePlanWithoutAskingAndDescribesItsOptions) {
    // The employee export task needs no confirmation step during the run.
    auto task = NewEEExportTask(store, kHarbor);
    auto [code, debug] = Run(task);
    EXPECT_NE(debug.find("TimeWorks employee records update started"), std::string::npos) << debug;
    EXPECT_NE(debug.find("Planned actions. See details."), std::string::npos) << debug;
    EXPECT_EQ(code, 0) << debug;
    // The time clock simulator records the employee changes it received, which carry Harbor's HF0
    // employee codes.
    EXPECT_NE(timeclock->Control("changes").find("HF0"), std::string::npos)
        << timeclock->Control("changes");

    TTestLogger log;
    std::string text;
    Adapter()->Describe(log.Logger, store.LoadTask(task->GUID()), text);
    EXPECT_FALSE(text.empty());
}

}  // namespace
