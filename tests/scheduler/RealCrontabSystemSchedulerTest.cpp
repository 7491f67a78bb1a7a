// The system scheduler on the real crontab program of the machine. It changes the crontab of
// the user running the tests, so it runs only as root (on the build machine), puts the
// original table back on every way out, and first removes what an interrupted earlier run of
// it left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "scheduler/CrontabFile.h"
#include "scheduler/CrontabProgram.h"
#include "scheduler/SystemSchedulerCrontab.h"

namespace {

const char* kCrontab = "/usr/bin/crontab";
const std::string kGuid = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
const std::string kKeptLine = "# kept line of the user";

// The table without what this test adds: its work item and its line.
std::string WithoutTestLeftovers(const std::string& table) {
    TCrontabFile file = TCrontabFile::Parse(table);
    for (const std::string& name : file.ItemNames())
        if (name.find(kGuid) != std::string::npos) file.Remove(name);
    std::string cleaned;
    for (const std::string& line : SplitString(file.Render(), '\n'))
        if (line != kKeptLine) cleaned += line + "\n";
    while (cleaned.size() >= 2 && cleaned.compare(cleaned.size() - 2, 2, "\n\n") == 0)
        cleaned.pop_back();
    return cleaned == "\n" ? std::string() : cleaned;
}

class TRestoreCrontab {
  public:
    TRestoreCrontab() {
        TProgramResult result = RunProgram({kCrontab, "-l"});
        hadTable_ = result.ExitCode == 0;
        original_ = result.Output;
        if (hadTable_ && (original_.find(kGuid) != std::string::npos ||
                          original_.find(kKeptLine) != std::string::npos)) {
            original_ = WithoutTestLeftovers(original_);
            TCrontabProgram(kCrontab).Write(original_);
        }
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
    std::string before = restore.Original() + kKeptLine + "\n";
    program.Write(before);

    const std::string guid = kGuid;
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
    EXPECT_NE(installed.find(kKeptLine), std::string::npos);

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
