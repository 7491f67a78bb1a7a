// The built program in task mode: the runner, the adapter and the default run environment
// wired together (tasks, templates and 7z from the redirection file, the archive password
// from the configuration file).
#include <gtest/gtest.h>

#include <filesystem>

#include "SchedulerTestSupport.h"
#include "app/RunProgram.h"
#include "scheduler/ScheduledTask.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace scheduler_test;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

// A redirection file in temp for the program's folders.
std::string WriteRedirection(const TempDir& temp) {
    fs::path data = testing_support::SourceDir() / "data";
    std::string red = temp.File("velmora-tw-import.red");
    WriteFileText(red,
                  "[Directories]\n"
                  "HTMLTemplates=" +
                      (data / "html").string() +
                      "\n"
                      "Queries=" +
                      (data / "queries").string() +
                      "\n"
                      "LogArchives=%ThisDir%/archives\n"
                      "SchedulerData=%ThisDir%/scheduler\n"
                      "[Filenames]\n"
                      "Log=%ThisDir%/logs/user.log\n"
                      "SevenZipDll=/usr/bin/7z\n"
                      "Certificate=%ThisDir%/certificate.pem\n");
    return red;
}

TEST(TaskModeProgram, RunsAStoredTaskAndReportsItsOutcome) {
    TempDir temp;
    std::string red = WriteRedirection(temp);
    WriteFileText(temp.File("velmora-tw-import.conf"), "ArchivePassword=program-test\n");
    std::vector<std::string> env{"VELMORA_REDIRECTION_FILE=" + red,
                                 "VELMORA_CONFIG_FILE=" + temp.File("velmora-tw-import.conf"),
                                 "XDG_CONFIG_HOME=" + temp.File("config"),
                                 "XDG_DATA_HOME=" + temp.File("data"),
                                 "DISPLAY=",
                                 "WAYLAND_DISPLAY=",
                                 "QT_QPA_PLATFORM="};
    std::string program = (testing_support::BuildDir() / "velmora-tw-import").string();

    // A kind this program does not know: the run takes place and fails as an error.
    TTaskStore store(temp.File("scheduler/Tasks"));
    auto task = store.NewTask("Payout", "Payout", DemoCompany());
    TProgramResult result = RunProgram(program, {task->GUID(), "ignored"}, "", env, 60);
    EXPECT_EQ(result.ExitCode, 2) << result.Err;
    auto runs = task->GetTaskResults();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status.Code, 2);
    auto files = task->GetTaskResultFiles(runs[0].Folder);
    EXPECT_NE(ReadFileText(files.DebugLogFile).find("Cannot find method <Payout_Execute>"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(files.UserLogFile));
    ASSERT_TRUE(fs::exists(files.ArchiveFile));
    std::string test = "/usr/bin/7z t -pprogram-test '" + files.ArchiveFile + "' > /dev/null";
    EXPECT_EQ(std::system(test.c_str()), 0);

    // No such task, and no task identifier at all.
    for (std::string id : {"{9A0F0F0F-0000-4000-8000-000000000000}", "../scheduler"}) {
        result = RunProgram(program, {id}, "", env, 60);
        EXPECT_EQ(result.ExitCode, 3) << id << ": " << result.Err;
    }
}

// A task or configuration with a value its reader would take as something else does not run:
// exit code 3, one line naming key and value, no run folder. A key nobody reads is a warning
// and the run takes place.
TEST(TaskModeProgram, BadValuesStopTheRunBeforeItBeginsUnknownKeysAreWarnings) {
    struct TCase {
        const char* Config;     // the configuration file's text; nullptr: the file is missing
        const char* Parameter;  // PATH=VALUE set in the task
        int ExitCode;
        const char* Line;  // in stderr
    };
    const TCase cases[] = {
        {"TimeClockTimeoutSeconds=abc\n", "", 3, "TimeClockTimeoutSeconds"},
        {"TimeClockTimeoutSeconds=0\n", "", 3, "TimeClockTimeoutSeconds"},
        {"UserLogMaxBytes=-5\n", "", 3, "Invalid UserLogMaxBytes value \"-5\""},
        {"ArchivesKept=lots\n", "", 3, "Invalid ArchivesKept value \"lots\""},
        {"RunSlots=bogus\n", "", 3, "Invalid RunSlots value \"bogus\""},
        {nullptr, "", 3, "named by VELMORA_CONFIG_FILE does not exist"},
        {"", "SwipeClockOptions\\Summarize=banana", 3,
         "SwipeClockOptions\\Summarize=banana is not a yes/no value"},
        {"", "SwipeClockOptions\\RateImport=9", 3, "SwipeClockOptions\\RateImport=9 is not one of"},
        {"RunSlot=4\n", "", 2, "Warning: Unknown key RunSlot in the configuration file"},
    };
    std::string program = (testing_support::BuildDir() / "velmora-tw-import").string();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Config ? c.Config : "(no file)") + c.Parameter);
        TempDir temp;
        std::string red = WriteRedirection(temp);
        std::string conf = temp.File("velmora-tw-import.conf");
        if (c.Config) WriteFileText(conf, c.Config);
        TTaskStore store(temp.File("scheduler/Tasks"));
        auto task = store.NewTask("TCImport", "Timeclock Data Import", DemoCompany());
        std::string parameter = c.Parameter;
        if (!parameter.empty())
            task->ParamSettings()->SetAsString(parameter.substr(0, parameter.find('=')),
                                               parameter.substr(parameter.find('=') + 1));
        TProgramResult result = RunProgram(
            program, {task->GUID()}, "",
            {"VELMORA_REDIRECTION_FILE=" + red, "VELMORA_CONFIG_FILE=" + conf,
             "XDG_CONFIG_HOME=" + temp.File("config"), "XDG_DATA_HOME=" + temp.File("data"),
             "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
            60);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err;
        EXPECT_NE(result.Err.find(c.Line), std::string::npos) << result.Err;
        if (c.ExitCode == 3) {
            // One line says why; a report mail that could not go out adds its own line.
            std::string rest = result.Err.substr(result.Err.find('\n') + 1);
            EXPECT_TRUE(rest.empty() || rest.rfind("The report mail was not sent: ", 0) == 0)
                << "one line: " << result.Err;
            EXPECT_TRUE(task->GetTaskResults().empty());
        }
    }
}

}  // namespace
