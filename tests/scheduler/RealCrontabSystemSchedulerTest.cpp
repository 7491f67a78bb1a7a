// The system scheduler on the real crontab program of the machine. It changes the crontab of
// the user running the tests, so it runs only as root (on the build machine) and puts the
// original table back afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "scheduler/CrontabProgram.h"
#include "scheduler/SystemSchedulerCrontab.h"

namespace {

const char* kCrontab = "/usr/bin/crontab";

class TRestoreCrontab {
  public:
    TRestoreCrontab() {
        TProgramResult result = RunProgram({kCrontab, "-l"});
        hadTable_ = result.ExitCode == 0;
        original_ = result.Output;
    }
    ~TRestoreCrontab() {
        try {
            TCrontabProgram program(kCrontab);
            if (hadTable_)
                program.Write(original_);
            else
                program.Remove();
        } catch (const EqzException& e) {
            ADD_FAILURE() << "could not restore the crontab: " << e.Message();
        }
    }
    const std::string& Original() const { return original_; }

  private:
    bool hadTable_ = false;
    std::string original_;
};

TEST(RealCrontab, WorkItemIsAcceptedByTheSystemCrontabAndRemovedCleanly) {
    if (geteuid() != 0 || !std::filesystem::exists(kCrontab))
        GTEST_SKIP() << "needs root and " << kCrontab;
    TRestoreCrontab restore;
    TCrontabProgram program(kCrontab);
    std::string before = restore.Original() + "# kept line of the user\n";
    program.Write(before);

    const std::string guid = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
    TCrontabSchedulerOptions options;
    options.CrontabProgram = kCrontab;
    TCrontabSystemScheduler scheduler(options);
    ISystemTaskPtr task = scheduler.AddTask("App - Co #7 - " + guid + ".job");
    task->SetApplicationName("/opt/velmora test/bin/app");
    task->SetParameters(guid);
    task->SetComment("Please use \"Velmora\" to manage this task.");
    task->SetAccountInformation("", "");
    task->SetSchedule("30 6 * * mon-fri");
    task->Save();  // the real crontab checks the table and refuses a broken one

    std::string installed = program.Read();
    EXPECT_NE(installed.find("30 6 * * mon-fri '/opt/velmora test/bin/app' '" + guid + "'"),
              std::string::npos)
        << installed;
    EXPECT_NE(installed.find("# kept line of the user"), std::string::npos);

    TCrontabSystemScheduler again(options);
    ISystemTaskPtr found = again.FindTask("app - co #7 - " + guid + ".job");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Schedule(), "30 6 * * mon-fri");
    found->SetDisabled(true);
    found->Save();
    again.RemoveTask(found->Name());
    EXPECT_EQ(program.Read(), before);
}

}  // namespace
