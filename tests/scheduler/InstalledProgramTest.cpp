// The programs as "cmake --install" lays them out (into a temporary DESTDIR, never the
// machine's own folders): every file in its place, and a task run from the installed program
// with its configuration in the user's configuration folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "SchedulerTestSupport.h"
#include "TaskProcessSupport.h"
#include "scheduler/CrontabProgram.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "timeclock/import/TCImportOptions.h"

namespace fs = std::filesystem;

namespace {

class InstalledProgramTest : public task_process::TaskProcessTest {};

TEST_F(InstalledProgramTest, InstalledProgramRunsATaskWithItsConfigurationInTheXdgFolder) {
    fs::path root = temp.Path() / "root";
    TProgramResult install =
        RunProgram({"/usr/bin/env", "DESTDIR=" + root.string(), "cmake", "--install",
                    testing_support::BuildDir().string(), "--prefix", "/usr"},
                   300000);
    ASSERT_EQ(install.ExitCode, 0) << install.Output << install.Errors;
    fs::path usr = root / "usr";
    for (const char* file :
         {"bin/velmora-tw-import", "bin/velmora-tw-task", "bin/velmora-tw-settings",
          "share/velmora-tw-import/velmora-tw-import.red", "share/velmora-tw-import/html",
          "share/velmora-tw-import/queries/PR_BATCH.rwq",
          "share/applications/velmora-tw-import.desktop",
          "share/icons/hicolor/scalable/apps/velmora-tw-import.svg"})
        EXPECT_TRUE(fs::exists(usr / file)) << file;

    fs::copy_file(configFile, configHome / "velmora-tw-import" / "velmora-tw-import.conf");
    auto task = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
    task_process::TChild run(
        (usr / "bin" / "velmora-tw-import").string(), {task->GUID()},
        {"XDG_CONFIG_HOME=" + configHome.string(), "XDG_DATA_HOME=" + dataHome.string(),
         "VELMORA_CONFIG_FILE=", "VELMORA_REDIRECTION_FILE=", "DISPLAY=", "WAYLAND_DISPLAY=",
         "QT_QPA_PLATFORM="});
    EXPECT_EQ(run.Wait(), 0);
    auto runs = Store().LoadTask(task->GUID())->GetTaskResults();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status.Code, tsOK) << runs[0].Status.Text;
    EXPECT_TRUE(
        fs::exists(Store().LoadTask(task->GUID())->GetTaskResultFiles(runs[0].Folder).ArchiveFile));
    EXPECT_NE(payroll->Control("imports").find("6001"), std::string::npos);

    // The installed task tool finds the same tasks through the one installed redirection file.
    TProgramResult show = RunProgram(
        {"/usr/bin/env", "XDG_CONFIG_HOME=" + configHome.string(),
         "XDG_DATA_HOME=" + dataHome.string(), "VELMORA_CONFIG_FILE=", "VELMORA_REDIRECTION_FILE=",
         (usr / "bin" / "velmora-tw-task").string(), "show", task->GUID()});
    EXPECT_EQ(show.ExitCode, 0) << show.Errors;
    EXPECT_NE(show.Output.find("Timeclock Data Import"), std::string::npos) << show.Output;
}

}  // namespace
