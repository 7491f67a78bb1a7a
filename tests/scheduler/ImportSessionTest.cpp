// Whole import runs of the built program in task mode against the strict payroll simulator:
// an expired session at any call is recovered without an error, the import call is never
// mistaken for failed and never sent twice, and the same data is not imported twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "SchedulerTestSupport.h"
#include "TaskProcessSupport.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "support/TestSupport.h"
#include "timeclock/import/TCImportOptions.h"

using namespace scheduler_test;
using testing_support::ReadFileText;

namespace {

// The methods of a simulator's "calls" answer, in order.
std::vector<std::string> Methods(const std::string& calls) {
    std::vector<std::string> methods;
    const std::string key = R"("method": ")";
    for (size_t at = calls.find(key); at != std::string::npos; at = calls.find(key, at + 1)) {
        size_t start = at + key.size();
        methods.push_back(calls.substr(start, calls.find('"', start) - start));
    }
    return methods;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ImportSessionTest : public task_process::TaskProcessTest {
  protected:
    struct TRun {
        int Code = -1;
        std::string Debug;
    };
    TRun Run(const IScheduledTaskPtr& task) {
        TRun run;
        run.Code = StartTask(task)->Wait();
        auto loaded = Store().LoadTask(task->GUID());
        auto results = loaded->GetTaskResults();
        auto last = std::max_element(results.begin(), results.end(), [](const auto& a, const auto& b) {
            return a.Folder < b.Folder;  // run folders are named by their start
        });
        if (last != results.end())
            run.Debug = ReadFileText(loaded->GetTaskResultFiles(last->Folder).DebugLogFile);
        return run;
    }
    int Imports() { return Count(payroll->Control("imports"), R"("batch": 6001)"); }
    void Restart() {
        payroll->Reset();
        payroll->Control("data", kHarborBatch);
        timeclock->Reset();
    }
};

// Fault 810 at each call of a run, the import call included: the run reconnects, imports once
// and ends with 0, the expired session logged as a debug entry only.
TEST_F(ImportSessionTest, AnExpiredSessionAtAnyCallIsRecovered) {
    auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
    ASSERT_EQ(Run(task).Code, 0);
    ASSERT_EQ(Imports(), 1);
    const std::vector<std::string> methods = Methods(payroll->Control("calls"));
    std::map<std::string, int> seen;
    for (const std::string& method : methods) {
        if (method == "vel.disconnect") continue;  // after the import; an expired logout is quiet
        const int skip = seen[method]++;
        SCOPED_TRACE(method + " #" + std::to_string(skip + 1));
        Restart();
        payroll->Control("fail", R"({"method": ")" + method + R"(", "skip": )" +
                                     std::to_string(skip) + "}");
        TRun run = Run(task);
        EXPECT_EQ(run.Code, 0) << run.Debug;
        EXPECT_EQ(Imports(), 1);
        EXPECT_NE(run.Debug.find("Reconnected to Velmora"), std::string::npos);
        EXPECT_EQ(run.Debug.find("Timeclock data import failed"), std::string::npos);
    }
    EXPECT_GE(seen["vel.runQBQuery"], 4);
    EXPECT_EQ(seen["vel.sb.TCImport"], 1);
}

// The answer of the import call is lost: after the server read the request the run says the
// import reached the payroll (a warning, not a failure); before, that it did not. Either way
// the import went out once. A second run of the same data is then refused.
TEST_F(ImportSessionTest, ALostAnswerIsToldApartAndTheSameDataIsRefusedLater) {
    auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
    payroll->Control("lose", R"({"method": "vel.sb.TCImport", "when": "before"})");
    TRun run = Run(task);
    EXPECT_EQ(run.Code, 2);
    EXPECT_NE(run.Debug.find("The import did not reach the payroll: batch 6001 still has 0"),
              std::string::npos)
        << run.Debug;
    EXPECT_EQ(Imports(), 0);

    payroll->Control("lose", R"({"method": "vel.sb.TCImport", "when": "after"})");
    run = Run(task);
    EXPECT_EQ(run.Code, 1) << run.Debug;
    EXPECT_NE(run.Debug.find("The import reached the payroll: batch 6001 now has"),
              std::string::npos)
        << run.Debug;
    EXPECT_EQ(Imports(), 1);
    EXPECT_EQ(Count(payroll->Control("calls"), "vel.sb.TCImport"), 2);

    // Even a task allowed to import into batches with earnings is refused the same data.
    TTCImportOptions allowing;
    allowing.AllowImportToBatchesWithUserEarningLines = true;
    run = Run(NewTCImportTask(Store(), Harbor(), allowing));
    EXPECT_EQ(run.Code, 2);
    EXPECT_NE(run.Debug.find("already imported"), std::string::npos) << run.Debug;
    EXPECT_EQ(Imports(), 1);
}

}  // namespace
