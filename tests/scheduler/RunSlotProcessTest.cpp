// Run slots with the real program in real processes: more runs than slots never have more
// sessions open at the payroll server than there are slots; a killed run frees its slot; a
// run that waits too long ends with status 3 and the failure mail. Waiting runs show as such
// in the task list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "SchedulerTestSupport.h"
#include "TaskProcessSupport.h"
#include "app/RunProgram.h"
#include "common/TextUtils.h"
#include "mail/SmtpConfig.h"
#include "scheduler/RunSlotPolicy.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "support/MiniJson.h"
#include "timeclock/import/TCImportOptions.h"

namespace fs = std::filesystem;
using task_process::TChild;
using testing_support::ReadFileText;

namespace {

// Fixture for runs that compete for run slots. Configure must come first in each test: it writes
// the slot settings the started programs read and records the slot folder and count that
// TakeAllSlots needs.
class RunSlotProcessTest : public task_process::TaskProcessTest {
  protected:
    void Configure(int slots, const std::string& waitSeconds = "") {
        // The temporary stream is closed at the end of the statement, so the lines are on disk
        // before any program starts. With slots 1 and waitSeconds "1" it appends "RunSlots=1" and
        // "RunSlotWaitSeconds=1"; an empty waitSeconds adds only the first line.
        std::ofstream(configFile, std::ios::app)
            << "RunSlots=" << slots << "\n"
            << (waitSeconds.empty() ? "" : "RunSlotWaitSeconds=" + waitSeconds + "\n");
        // The slot folder comes from RunSlotPolicyFor on the store's tasks folder, so the slots
        // this test takes are the ones the program's runs compete for.
        slotFolder = RunSlotPolicyFor(Store().TasksDir(), "", "", "").Folder;
        slotCount = slots;
    }
    // This test takes every slot itself, as runs that work for a long time would.
    std::vector<TRunSlot> TakeAllSlots() {
        std::vector<TRunSlot> held;
        TRunSlots slots(slotFolder, slotCount);
        // The slots stay taken as long as the returned TRunSlot objects live. Clearing the vector
        // or leaving its scope frees them, which is what lets waiting runs go on in the tests
        // below.
        for (int i = 0; i < slotCount; ++i) held.push_back(*slots.Acquire("test", "", {}));
        return held;
    }
    static uint16_t NewestCode(const IScheduledTaskPtr& task) {
        auto results = task->GetTaskResults();
        // Anything but exactly one result gives tsInvalid, so a task whose run folder is not there
        // yet never matches the awaited code.
        return results.size() == 1 ? results[0].Status.Code : uint16_t(tsInvalid);
    }
    // Waits (within a generous limit) until every task's one run has the code.
    static bool AllReach(const std::vector<IScheduledTaskPtr>& tasks, uint16_t code) {
        // 1200 tries of 50 ms give a limit of 60 seconds.
        for (int i = 0; i < 1200; ++i) {
            bool all = true;
            for (const auto& task : tasks) all = all && NewestCode(task) == code;
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string DebugLog(const IScheduledTaskPtr& task) {
        auto results = task->GetTaskResults();
        return results.empty()
                   ? ""
                   : ReadFileText(task->GetTaskResultFiles(results[0].Folder).DebugLogFile);
    }
    int PayrollSessions(const std::string& key) {
        // Reads one counter from the simulator's sessions answer: "logins" counts sessions opened,
        // and "peak" counts the most that were open at once.
        return int(TJson::Parse(payroll->Control("sessions"))[key].Number());
    }

    std::string slotFolder;
    int slotCount = 0;
};

TEST_F(RunSlotProcessTest, MoreRunsThanSlotsWaitVisiblyAndNeverExceedTheSlots) {
    Configure(2);
    std::vector<IScheduledTaskPtr> tasks;
    for (int i = 0; i < 5; ++i) tasks.push_back(NewEEExportTask(Store(), Harbor()));
    std::vector<std::unique_ptr<TChild>> runs;
    {
        // The slots are held only inside this block. Its end frees both slots, and the five runs
        // then go through two at a time.
        std::vector<TRunSlot> held = TakeAllSlots();
        for (const auto& task : tasks) runs.push_back(StartTask(task));
        ASSERT_TRUE(AllReach(tasks, tsWaiting)) << "every run waits while the slots are taken";
        // Zero logins and an empty timeclock record show that a waiting run contacts no service
        // before it has a slot.
        EXPECT_EQ(PayrollSessions("logins"), 0) << "no run contacts a service before its slot";
        EXPECT_EQ(timeclock->Received(), "[]");

        TProgramResult list = RunProgram(
            (testing_support::BuildDir() / "velmora-tw-task").string(), {"list"}, "",
            {"XDG_CONFIG_HOME=" + configHome.string(), "XDG_DATA_HOME=" + dataHome.string()});
        for (const auto& task : tasks) {
            size_t line = list.Out.find(task->GUID());
            ASSERT_NE(line, std::string::npos) << list.Out << list.Err;
            // The text from the GUID to the end of its line is that task's row. If the last row
            // has no newline, substr stops at the end of the output.
            EXPECT_NE(list.Out.substr(line, list.Out.find('\n', line) - line)
                          .find("Waiting for a run slot"),
                      std::string::npos)
                << list.Out;
        }
    }
    for (auto& run : runs) EXPECT_EQ(run->Wait(), 0);
    for (const auto& task : tasks) {
        EXPECT_EQ(NewestCode(task), tsOK);
        EXPECT_NE(DebugLog(task).find("Waiting for a free run slot"), std::string::npos);
    }
    EXPECT_EQ(PayrollSessions("logins"), 5);
    // Five logins with a peak of at most 2 show that all runs ran, but never more at once than the
    // two slots.
    EXPECT_LE(PayrollSessions("peak"), 2);
}

// A waiting run that is stopped did not run: status 3 with the reason, its Log.html and
// archive, no marker left; the run behind it moves up. Before that, list and results show
// each waiting run's place in the queue and the slots in use.
TEST_F(RunSlotProcessTest, AStoppedWaitingRunDidNotRunAndTheQueueShowsWhereRunsStand) {
    Configure(1);
    auto first = NewEEExportTask(Store(), Harbor());
    auto second = NewEEExportTask(Store(), Harbor());
    std::vector<TRunSlot> held = TakeAllSlots();
    // The second run starts only after the first is waiting, which fixes their queue places as 1
    // and 2.
    auto firstRun = StartTask(first);
    ASSERT_TRUE(AllReach({first}, tsWaiting));
    auto secondRun = StartTask(second);
    ASSERT_TRUE(AllReach({second}, tsWaiting));

    TProgramResult list =
        RunProgram((testing_support::BuildDir() / "velmora-tw-task").string(), {"list"}, "",
                   {"XDG_CONFIG_HOME=" + configHome.string(), "XDG_DATA_HOME=" + dataHome.string(),
                    "VELMORA_CONFIG_FILE=" + configFile});
    for (const auto& [task, place] : {std::pair{first, 1}, std::pair{second, 2}}) {
        size_t line = list.Out.find(task->GUID());
        ASSERT_NE(line, std::string::npos) << list.Out << list.Err;
        EXPECT_NE(list.Out.substr(line, list.Out.find('\n', line) - line)
                      .find(Format("Waiting for a run slot (place %d of 2 in the queue, waiting "
                                   "since ",
                                   place)),
                  std::string::npos)
            << list.Out;
    }
    EXPECT_NE(list.Out.find("; run slots in use: 1 of 1)"), std::string::npos) << list.Out;

    // Stopping a waiting run ends it with 3 and tsSchedulerError. It still gets a user log and an
    // archive, and the wait marker in its run folder (the folder of StatusFile) is removed.
    firstRun->Signal(SIGTERM);
    EXPECT_EQ(firstRun->Wait(), 3);
    auto results = first->GetTaskResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Status.Code, tsSchedulerError);
    EXPECT_EQ(results[0].Status.Text, kStoppedWhileWaitingText);
    TScheduledTaskFiles files = first->GetTaskResultFiles(results[0].Folder);
    EXPECT_NE(ReadFileText(files.UserLogFile).find(kStoppedWhileWaitingText), std::string::npos);
    EXPECT_TRUE(fs::exists(files.ArchiveFile));
    EXPECT_FALSE(fs::exists(RunSlotWaitMarker(fs::path(files.StatusFile).parent_path().string())));

    // Freeing the only slot lets the second run finish. Its single login shows that the stopped
    // first run never reached the payroll.
    held.clear();
    EXPECT_EQ(secondRun->Wait(), 0);
    EXPECT_EQ(PayrollSessions("logins"), 1);
}

TEST_F(RunSlotProcessTest, AKilledRunFreesItsSlot) {
    Configure(1);
    auto slow = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
    auto next = NewEEExportTask(Store(), Harbor());
    // The first run hangs in its first payroll call, holding the only slot.
    payroll->Control("fault", R"({"kind": "delay", "seconds": 60})");
    auto first = StartTask(slow);
    ASSERT_TRUE(AllReach({slow}, tsRunning));
    // Waits up to 60 seconds until the first run has logged in or sent a request, so it holds the
    // slot inside the delayed call before the second run starts.
    for (int i = 0; i < 1200 && PayrollSessions("logins") == 0 && payroll->Received() == "[]"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto second = StartTask(next);
    ASSERT_TRUE(AllReach({next}, tsWaiting));

    // The second run can end with 0 only if the slot of the killed run comes free.
    first->Kill();
    first->Wait();
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(NewestCode(next), tsOK);
}

TEST_F(RunSlotProcessTest, ARunThatWaitsTooLongEndsWithStatusThreeAndMails) {
    testing_support::TempDir mailDir;
    testing_support::SimulatorProcess smtp("smtp_server.py",
                                           {"--mail-dir", mailDir.Path().string()});
    TSmtpConfig mail;
    mail.Server = "127.0.0.1";
    mail.Port = smtp.Port();
    mail.UserName = "tester";
    mail.Password = "secret";
    mail.AddressFrom = "robot@velmora.test";
    mail.AddressTo = "ops@velmora.test";
    mail.Use = true;
    // The mail settings point at the local SMTP simulator, so the failure mail lands in mailDir,
    // where ReadMails can read it.
    SaveSmtpConfig(mail, *settings, "");
    Configure(1, "1");
    auto task = NewEEExportTask(Store(), Harbor());

    std::vector<TRunSlot> held = TakeAllSlots();
    // Every slot stays held for the whole run, so the 1 second wait runs out and the run ends with
    // 3. It sends one mail and opens no payroll session.
    EXPECT_EQ(StartTask(task)->Wait(), 3);

    auto results = task->GetTaskResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Status.Code, tsSchedulerError);
    EXPECT_EQ(results[0].Status.Text,
              "No run slot came free within 1 second: the only slot stayed taken by another "
              "run, so the task did not run");
    std::string userLog = ReadFileText(task->GetTaskResultFiles(results[0].Folder).UserLogFile);
    EXPECT_NE(userLog.find("Waiting for a free run slot"), std::string::npos);
    EXPECT_NE(userLog.find("No run slot came free"), std::string::npos);
    EXPECT_EQ(PayrollSessions("logins"), 0);
    auto mails = scheduler_test::ReadMails(mailDir.Path().string());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].Subject.find("failed"), std::string::npos) << mails[0].Subject;
    EXPECT_NE(mails[0].Body.find("No run slot came free within 1 second"), std::string::npos)
        << mails[0].Body;
}

}  // namespace
