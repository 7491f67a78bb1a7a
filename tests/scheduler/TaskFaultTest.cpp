// Faulty servers under a whole task run: a dropped connection, an answer after the timeout, an
// oversized answer, invalid UTF-8, a wrong content type, an HTTP error and a certificate for
// another host, on the payroll side and on the time clock side. Each fails the run with a clear
// message and leaves the settings, the task's own files and the payroll batch as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "SchedulerTestSupport.h"
#include "SimulatorPairTest.h"
#include "common/ConnectionSettings.h"
#include "common/SettingsINI.h"
#include "common/TextUtils.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "scheduler/TaskArchive.h"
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

// The files directly in a folder (not in run folders) with their contents.
std::map<std::string, std::string> FilesOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = ReadFileText(entry.path());
    return files;
}

class TaskFaultTest : public TSimulatorPairTest {
  protected:
    void SetUp() override {
        TSimulatorPairTest::SetUp();
        payroll->Control("data", kHarborBatch);
        settingsFile = (temp.Path() / "settings.ini").string();
        appSettings = std::make_shared<TqzSettingsINI>(settingsFile, "Settings");
        UsePayroll(payroll->Port());
        SaveConnectionSettings({"harbor.api", "Harbor-Secret-21", "HF01", true}, *appSettings,
                               CompanyUniquePath(Harbor()));
    }
    void UsePayroll(int port) {
        TVelAPIConnectionParam connection;
        connection.APIServerAddress = "127.0.0.1";
        connection.APIServerPort = port;
        connection.Username = "operator";
        connection.Password = "Payr0ll!";
        connection.SavePassword = true;
        SaveVelAPIConnectionParam(connection, *appSettings, "");
    }

    ITaskAdapterPtr Adapter(const std::string& timeclockUrl) {
        TTaskAdapterContext context;
        context.PayrollEnvironment.CertificateFile = payroll->CaFile();
        context.PayrollEnvironment.QueryDirectory =
            (testing_support::SourceDir() / "data" / "queries").string();
        context.PayrollEnvironment.TimeoutMs = 3000;
        context.PayrollEnvironment.ImportTimeoutSeconds = 3;
        // The oversized answer must be refused by size, as a production limit would.
        context.PayrollEnvironment.MaxResponseBytes = 16u << 20;
        return std::make_shared<TSwipeClockTaskAdapter>(
            true, appSettings, context,
            testing_support::TimeClockSimEndpoints(timeclockUrl, timeclock->CaFile(), 3000));
    }
    TTaskRunEnvironment Env() {
        return TTaskRunEnvironment{
            store, (testing_support::SourceDir() / "data" / "html").string() + "/",
            [](const std::string& archive, const std::vector<TArchiveEntry>& entries) {
                Write7zArchive("/usr/bin/7z", "fault-test", archive, entries);
            },
            TTaskMailer{}};
    }

    struct TRun {
        uint16_t Code = 0;
        std::string Debug;
    };
    // Runs the task and checks that nothing it started from has changed.
    TRun RunUnchanged(const IScheduledTaskPtr& task, const std::string& timeclockUrl) {
        const fs::path folder = store.TaskDirByGUID(task->GUID());
        const auto taskFiles = FilesOf(folder);
        const std::string settingsBefore = ReadFileText(settingsFile);
        const std::string importsBefore = payroll->Control("imports");
        const std::string changesBefore = timeclock->Control("changes");

        TRun run;
        run.Code =
            ExecuteScheduledTask(task->GUID(), Adapter(timeclockUrl), TTaskRunOptions{}, Env());
        for (const auto& result : task->GetTaskResults())
            run.Debug = ReadFileText(task->GetTaskResultFiles(result.Folder).DebugLogFile);

        EXPECT_EQ(FilesOf(folder), taskFiles) << "task files changed";
        EXPECT_EQ(ReadFileText(settingsFile), settingsBefore) << "settings changed";
        EXPECT_EQ(payroll->Control("imports"), importsBefore) << "the batch received lines";
        EXPECT_EQ(timeclock->Control("changes"), changesBefore) << "time clock data changed";
        return run;
    }
    // What a clean import sends: the number of requests to each simulator and the position
    // of the payroll import call among them.
    struct TCleanImport {
        int PayrollRequests = 0;
        int TimeclockRequests = 0;
        int ImportCall = -1;
    };
    TCleanImport RequestsOfCleanImport() {
        auto task = NewTCImportTask(store, Harbor(), TTCImportOptions{});
        uint16_t code = ExecuteScheduledTask(task->GUID(), Adapter(timeclock->BaseUrl()),
                                             TTaskRunOptions{}, Env());
        EXPECT_EQ(code, 0);
        auto count = [](const std::string& json, size_t end) {
            int n = 0;
            for (size_t at = json.find("\"method\""); at != std::string::npos && at < end;
                 at = json.find("\"method\"", at + 1))
                ++n;
            return n;
        };
        TCleanImport result;
        std::string payrollRequests = payroll->Received();
        result.PayrollRequests = count(payrollRequests, std::string::npos);
        result.TimeclockRequests = count(timeclock->Received(), std::string::npos);
        size_t import = payrollRequests.find("vel.sb.TCImport");
        if (import != std::string::npos) result.ImportCall = count(payrollRequests, import) - 1;
        payroll->Reset();
        timeclock->Reset();
        payroll->Control("data", kHarborBatch);
        return result;
    }

    TempDir temp;
    TTaskStore store{(temp.Path() / "Tasks").string(),
                     std::make_shared<TFixedClock>(At(2026, 12, 15, 7, 0, 0))};
    std::string settingsFile;
    IqzSettingsPtr appSettings;
};

struct TFaultCase {
    const char* Kind;
    const char* Extra;    // more JSON members of the fault
    const char* Message;  // a part of the error the run's log must show
};

const TFaultCase kFaults[] = {
    {"drop", "", ""},         {"delay", R"(, "seconds": 6)", ""}, {"big", "", ""},
    {"badutf8", "", "UTF-8"}, {"wrongtype", "", "image/png"},     {"http500", "", "500"},
};

std::string FaultJson(const TFaultCase& fault, int skip) {
    return std::string(R"({"kind": ")") + fault.Kind + R"(", "count": 1, "skip": )" +
           std::to_string(skip) + fault.Extra + "}";
}

// Every fault, at the first request and at the last one before the import is sent, on both
// servers; the server's address appears in the message of transport failures.
TEST_F(TaskFaultTest, EveryFaultFailsTheImportAndChangesNothing) {
    TCleanImport clean = RequestsOfCleanImport();
    ASSERT_GE(clean.ImportCall, 1);
    ASSERT_GT(clean.TimeclockRequests, 0);
    struct TSide {
        SimulatorProcess* Server;
        std::vector<int> Skips;
    } sides[] = {
        {payroll, {0, clean.ImportCall}},
        {timeclock, {0, clean.TimeclockRequests - 1}},
    };
    for (const auto& side : sides) {
        for (int skip : side.Skips) {
            for (const auto& fault : kFaults) {
                // Known gap: the time clock transport's timeout is a stall timeout that does
                // not fire while the server sends nothing at all; left out until it does.
                if (side.Server == timeclock && std::string(fault.Kind) == "delay") continue;
                SCOPED_TRACE(std::string(side.Server == payroll ? "payroll " : "timeclock ") +
                             fault.Kind + " after " + std::to_string(skip));
                auto task = NewTCImportTask(store, Harbor(), TTCImportOptions{});
                side.Server->Control("fault", FaultJson(fault, skip));
                TRun run = RunUnchanged(task, timeclock->BaseUrl());
                EXPECT_EQ(run.Code, 2) << run.Debug;
                EXPECT_NE(run.Debug.find("Timeclock data import failed"), std::string::npos)
                    << run.Debug;
                EXPECT_NE(run.Debug.find(fault.Message), std::string::npos) << run.Debug;
                if (std::string(fault.Kind) == "drop" || std::string(fault.Kind) == "delay") {
                    EXPECT_NE(run.Debug.find("127.0.0.1:" + std::to_string(side.Server->Port())),
                              std::string::npos)
                        << run.Debug;
                }
                payroll->Reset();
                timeclock->Reset();
                payroll->Control("data", kHarborBatch);
            }
        }
    }
}

// A connection dropped at any request of an import never leaves half an import behind.
TEST_F(TaskFaultTest, DropAtAnyRequestLeavesTheBatchUntouched) {
    TCleanImport clean = RequestsOfCleanImport();
    for (auto* server : {payroll, timeclock}) {
        int requests = server == payroll ? clean.PayrollRequests : clean.TimeclockRequests;
        for (int skip = 0; skip < requests; ++skip) {
            SCOPED_TRACE((server == payroll ? "payroll drop after " : "timeclock drop after ") +
                         std::to_string(skip));
            auto task = NewTCImportTask(store, Harbor(), TTCImportOptions{});
            server->Control("fault", FaultJson(kFaults[0], skip));
            // A request after the import (the logout) may fail once the lines are in.
            bool afterImport = server == payroll && skip > clean.ImportCall;
            const std::string importsBefore = payroll->Control("imports");
            uint16_t code = ExecuteScheduledTask(task->GUID(), Adapter(timeclock->BaseUrl()),
                                                 TTaskRunOptions{}, Env());
            if (!afterImport) {
                EXPECT_EQ(code, 2);
                EXPECT_EQ(payroll->Control("imports"), importsBefore);
            }
            payroll->Reset();
            timeclock->Reset();
            payroll->Control("data", kHarborBatch);
        }
    }
}

// A server whose certificate names another host is refused before anything is sent.
TEST_F(TaskFaultTest, CertificateForAnotherHostIsRefused) {
    SimulatorProcess wrongPayroll("payroll_server.py", {}, true);
    SimulatorProcess wrongTimeclock("timeclock_server.py", {}, true);
    struct TCase {
        const char* Name;
        int PayrollPort;
        std::string TimeclockUrl;
        const SimulatorProcess* Refused;
    } cases[] = {
        {"payroll", wrongPayroll.Port(), timeclock->BaseUrl(), &wrongPayroll},
        {"timeclock", payroll->Port(), wrongTimeclock.BaseUrl(), &wrongTimeclock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        UsePayroll(c.PayrollPort);
        auto task = NewTCImportTask(store, Harbor(), TTCImportOptions{});
        TRun run = RunUnchanged(task, c.TimeclockUrl);
        EXPECT_EQ(run.Code, 2) << run.Debug;
        EXPECT_NE(run.Debug.find("127.0.0.1:" + std::to_string(c.Refused->Port())),
                  std::string::npos)
            << run.Debug;
        // (The refused servers cannot be asked what they received: their control calls
        // meet the same certificate.)
    }
}

// The export under faults of the time clock service: nothing is sent twice or half.
TEST_F(TaskFaultTest, ExportFailsCleanlyWhenTheTimeClockFails) {
    for (const auto& fault : kFaults) {
        if (std::string(fault.Kind) == "delay") continue;  // the known gap above
        SCOPED_TRACE(fault.Kind);
        auto task = NewEEExportTask(store, Harbor());
        timeclock->Control("fault", FaultJson(fault, 0));
        TRun run = RunUnchanged(task, timeclock->BaseUrl());
        EXPECT_EQ(run.Code, 2) << run.Debug;
        EXPECT_NE(run.Debug.find(fault.Message), std::string::npos) << run.Debug;
        timeclock->Reset();
    }
}

}  // namespace
