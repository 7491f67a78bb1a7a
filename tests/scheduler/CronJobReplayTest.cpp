// A task scheduled the way the window schedules it, its job line then run the way cron runs it
// (cron's "%" handling, /bin/sh, an environment with nothing but HOME, LOGNAME, SHELL and
// PATH): the run finds the settings, tasks and configuration the window used and succeeds.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CronTestSupport.h"
#include "SchedulerTestSupport.h"
#include "TaskProcessSupport.h"
#include "scheduler/CronExpression.h"
#include "scheduler/CrontabFile.h"
#include "scheduler/CrontabProgram.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "scheduler/SystemSchedulerTasks.h"
#include "timeclock/import/TCImportOptions.h"

namespace fs = std::filesystem;
using testing_support::ReadFileText;

namespace {

class CronJobReplayTest : public task_process::TaskProcessTest {};

TEST_F(CronJobReplayTest, JobLineRunUnderCronsEnvironmentRunsTheTask) {
    // The configuration where the window reads it: the user's configuration folder.
    fs::copy_file(configFile, configHome / "velmora-tw-import" / "velmora-tw-import.conf");
    unsetenv("VELMORA_CONFIG_FILE");
    unsetenv("VELMORA_REDIRECTION_FILE");
    cron_test::TFakeCrontab crontab(temp);

    TSchedulerOptions options;
    options.ApplicationPath = (testing_support::BuildDir() / "velmora-tw-import").string();
    scheduler_test::TTestLogger log;
    TScheduler scheduler(
        std::make_shared<TSwipeClockTaskAdapter>(true, settings, TTaskAdapterContext{}), log.Logger,
        Store(), CreateDefaultSystemScheduler(Store(), crontab.Program()), options);
    auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
    scheduler.AddTask(task);
    scheduler.ShowScheduleForCurrentTask([](std::string& cron) {
        cron = "0 6 * * *";
        return true;
    });

    TCrontabFile table = TCrontabFile::Parse(crontab.Table());
    ASSERT_EQ(table.ItemNames().size(), 1u) << crontab.Table();
    std::string schedule, command;
    ASSERT_TRUE(SplitCronJobLine(TCrontabFile::JobLine(*table.Find(table.ItemNames()[0])), schedule,
                                 command));
    passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    TProgramResult job =
        RunProgram({"/usr/bin/env", "-i", std::string("HOME=") + account->pw_dir,
                    std::string("LOGNAME=") + account->pw_name, "SHELL=/bin/sh",
                    "PATH=/usr/bin:/bin", "/bin/sh", "-c", cron_test::CronCommand(command)},
                   120000);
    EXPECT_EQ(job.ExitCode, 0) << job.Errors;

    std::string jobLog = ReadFileText(fs::path(Store().TaskDirByGUID(task->GUID())) / "job.log");
    EXPECT_NE(jobLog.find(" started\nexit code 0\n"), std::string::npos) << jobLog;
    auto runs = Store().LoadTask(task->GUID())->GetTaskResults();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status.Code, tsOK) << runs[0].Status.Text;
    EXPECT_NE(payroll->Control("imports").find("6001"), std::string::npos);
}

}  // namespace
