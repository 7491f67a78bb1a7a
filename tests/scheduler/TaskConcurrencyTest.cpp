// Task processes of the real program side by side: two runs of one task, runs of two tasks,
// the window's settings writes while four runs read them, and runs killed at random moments.
// The task files, the settings tree and the list of run results stay whole throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "SchedulerTestSupport.h"
#include "TaskProcessSupport.h"
#include "common/ConnectionSettings.h"
#include "common/IniDocument.h"
#include "common/RegistryDatabase.h"
#include "common/SettingsRegistry.h"
#include "scheduler/ScheduledTask.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/import/TCImportOptions.h"

namespace fs = std::filesystem;
using task_process::RegistryIsWhole;
using task_process::TChild;
using testing_support::ReadFileText;
using testing_support::SimulatorProcess;
using testing_support::TempDir;

namespace {

class TaskConcurrencyTest : public task_process::TaskProcessTest {};

// The task.ini text is read before any run starts, so ExpectTaskWhole can compare the file left by
// two overlapping runs against this snapshot.
TEST_F(TaskConcurrencyTest, TwoRunsOfOneTaskKeepTwoResults) {
    auto task = NewEEExportTask(Store(), Harbor());
    std::string taskIni = ReadFileText(fs::path(Store().TaskDirByGUID(task->GUID())) / "task.ini");
    auto first = StartTask(task);
    // Both children are started before either is waited on, so the two runs of the same task
    // overlap; waiting on the first before starting the second would only test runs one after
    // another.
    auto second = StartTask(task);
    int a = first->Wait(), b = second->Wait();
    // Each run may end with 0, 1 or 2; a 3 (a run that did not start) or -1 (a killed process)
    // fails here.
    EXPECT_TRUE(a >= 0 && a <= 2) << a;
    EXPECT_TRUE(b >= 0 && b <= 2) << b;
    ExpectTaskWhole(task, taskIni);
    auto results = Store().LoadTask(task->GUID())->GetTaskResults();
    ASSERT_EQ(results.size(), 2u) << "each run keeps its own result folder";
    // Codes and exits are compared after sorting because result order need not follow start order:
    // exits {2, 0} and codes {0, 2} both sort to {0, 2} and pass, while codes {0, 0} fail because
    // one run's code took the place of the other's.
    std::vector<int> codes{results[0].Status.Code, results[1].Status.Code};
    std::sort(codes.begin(), codes.end());
    std::vector<int> exits{a, b};
    std::sort(exits.begin(), exits.end());
    EXPECT_EQ(codes, exits) << "each result holds its run's own code";
}

TEST_F(TaskConcurrencyTest, RunsOfTwoTasksAtOnceBothSucceed) {
    auto import = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
    auto exportTask = NewEEExportTask(Store(), Harbor());
    // Runs of two different tasks, an import and an export, are started together; each must exit 0
    // and leave exactly one OK result.
    auto first = StartTask(import);
    auto second = StartTask(exportTask);
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(second->Wait(), 0);
    for (const auto& task : {import, exportTask}) {
        auto results = Store().LoadTask(task->GUID())->GetTaskResults();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].Status.Code, tsOK) << results[0].Status.Text;
    }
    // The import must really have reached the payroll simulator: its "imports" control answer has
    // to contain 6001.
    EXPECT_NE(payroll->Control("imports").find("6001"), std::string::npos);
}

TEST_F(TaskConcurrencyTest, WindowWritesSettingsWhileFourRunsReadThem) {
    std::vector<IScheduledTaskPtr> tasks;
    for (int i = 0; i < 4; ++i) tasks.push_back(NewEEExportTask(Store(), Harbor()));
    std::vector<std::unique_ptr<TChild>> runs;
    // All four runs are started before the write loop, so the settings writes below overlap the
    // runs' reads of the same settings.
    for (const auto& task : tasks) runs.push_back(StartTask(task));
    // Meanwhile the window saves frames: other values of the company and the mail account.
    const std::string company = CompanyUniquePath(Harbor());
    // writes counts the loop's passes, so the last note written can be predicted afterwards.
    int writes = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // For four seconds the loop writes two values under the company path as fast as it can, with
    // no pause between passes.
    while (std::chrono::steady_clock::now() < deadline) {
        settings->SetAsString(company + "\\Frame\\Note", "note " + std::to_string(writes));
        settings->SetAsInteger(company + "\\Frame\\Counter", writes);
        ++writes;
    }
    // The runs are only waited on after the loop has ended, so the writes overlap them for the
    // whole four seconds.
    for (auto& run : runs) EXPECT_EQ(run->Wait(), 0);
    for (const auto& task : tasks) {
        auto results = Store().LoadTask(task->GUID())->GetTaskResults();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].Status.Code, tsOK) << results[0].Status.Text;
    }
    EXPECT_TRUE(RegistryIsWhole(RegistryFile()));
    // writes is incremented after each save, so the last note carries writes - 1: after 500 passes
    // the stored note must be "note 499", and an older value would show that a write was lost.
    EXPECT_EQ(AppSettings()->GetAsString(company + "\\Frame\\Note"),
              "note " + std::to_string(writes - 1));
    // The connection password saved for the company must survive the concurrent writes unchanged.
    EXPECT_EQ(LoadConnectionSettings(*AppSettings(), company).Password, "Harbor-Secret-21");
}

TEST_F(TaskConcurrencyTest, RunsKilledAtRandomMomentsLeaveEverythingWhole) {
    auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
    std::string taskIni = ReadFileText(fs::path(Store().TaskDirByGUID(task->GUID())) / "task.ini");
    // A fixed seed makes the sequence of kill delays the same on every run of the test.
    std::mt19937 random(20261212);
    // Delays from 0 to 1500 ms let some kills land before a run has begun and others while it
    // works.
    std::uniform_int_distribution<int> delayMs(0, 1500);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        auto run = StartTask(task);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        run->Kill();
        // Wait reaps the killed child, so the checks below see only what it left behind.
        run->Wait();
        // The simulator is reset and given the batch again so each pass starts from the same data,
        // whatever the killed run did.
        payroll->Reset();
        payroll->Control("data", kHarborBatch);
        // After every kill, task.ini must still equal the snapshot and the registry file must
        // still be whole.
        ExpectTaskWhole(task, taskIni);
        EXPECT_TRUE(RegistryIsWhole(RegistryFile()));
    }
    // The task still runs normally afterwards: the first run reports the killed one before it
    // (a warning, exit 1) when that one had begun its run; the next is clean.
    EXPECT_LE(StartTask(task)->Wait(), 1);
    // The data is restored again so the second run works against a fresh batch.
    payroll->Reset();
    payroll->Control("data", kHarborBatch);
    // The second run after the kills must be fully clean.
    EXPECT_EQ(StartTask(task)->Wait(), 0);
    auto results = Store().LoadTask(task->GUID())->GetTaskResults();
    ASSERT_FALSE(results.empty());
    // The newest result is the clean run's, so it must be OK.
    EXPECT_EQ(results.back().Status.Code, tsOK) << results.back().Status.Text;
}

}  // namespace
