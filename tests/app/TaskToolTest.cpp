// velmora-tw-task through its commands, on a tasks folder and a stand-in crontab of the test:
// exit codes 0, 1 and 2, the window's rules for schedules, and writes that fail.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RunProgram.h"
#include "common/TextUtils.h"
#include "scheduler/CronTestSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

const char* const kCompany[] = {"--cl",          "2",    "--co",           "21",
                                "--client-code", "C200", "--company-code", "HF01"};

class TaskToolTest : public ::testing::Test {
  protected:
    TaskToolTest() : crontab_(temp_) {
        fs::path data = testing_support::SourceDir() / "data";
        red_ = temp_.File("tool.red");
        WriteFileText(red_, "[Directories]\nHTMLTemplates=" + (data / "html").string() +
                                "\nQueries=" + (data / "queries").string() +
                                "\nSchedulerData=%ThisDir%/scheduler\nLogArchives=%ThisDir%/a\n"
                                "[Filenames]\nLog=%ThisDir%/logs/user.log\n"
                                "SevenZipDll=/usr/bin/7z\nCertificate=%ThisDir%/none.pem\n");
        tasks_ = temp_.Path() / "scheduler" / "Tasks";
    }
    TProgramResult Tool(std::vector<std::string> args, const std::string& outputFile = {}) const {
        return RunProgram(
            (testing_support::BuildDir() / "velmora-tw-task").string(), args, "",
            {"VELMORA_REDIRECTION_FILE=" + red_, "VELMORA_CRONTAB_PROGRAM=" + crontab_.Program(),
             "VELMORA_CONFIG_FILE=" + temp_.File("none.conf"),
             "XDG_CONFIG_HOME=" + temp_.File("config"), "XDG_DATA_HOME=" + temp_.File("data")},
            60, outputFile);
    }
    std::string NewImport(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"new-import"};
        args.insert(args.end(), std::begin(kCompany), std::end(kCompany));
        args.insert(args.end(), extra.begin(), extra.end());
        TProgramResult r = Tool(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return Trim(r.Out);
    }
    size_t TaskCount() const {
        if (!fs::exists(tasks_)) return 0;
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(tasks_), fs::directory_iterator()));
    }

    TempDir temp_;
    cron_test::TFakeCrontab crontab_;
    std::string red_;
    fs::path tasks_;
};

TEST_F(TaskToolTest, HelpVersionAndUsageErrors) {
    for (const std::string program : {"velmora-tw-task", "velmora-tw-import"}) {
        for (const std::string option : {"--help", "--version"}) {
            TProgramResult r = RunProgram((testing_support::BuildDir() / program).string(),
                                          {option}, "", {"DISPLAY=", "QT_QPA_PLATFORM="}, 30);
            EXPECT_EQ(r.ExitCode, 0) << program << " " << option << ": " << r.Err;
            EXPECT_NE(r.Out.find(option == "--help" ? "Usage:" : "1.0.0.1"), std::string::npos)
                << program << " " << option << ": " << r.Out;
            TProgramResult full =
                RunProgram((testing_support::BuildDir() / program).string(), {option}, "",
                           {"DISPLAY=", "QT_QPA_PLATFORM="}, 30, "/dev/full");
            EXPECT_EQ(full.ExitCode, 1) << program << " " << option << " > /dev/full";
            EXPECT_NE(full.Err.find("cannot write the output"), std::string::npos) << full.Err;
        }
    }
    const std::vector<std::vector<std::string>> usageErrors = {
        {},
        {"frobnicate"},
        {"show"},
        {"schedule", "{9A0F0F0F-0000-4000-8000-000000000000}"},
        {"delete", "not-a-guid"},
        {"new-import", "--cl", "2"},
        {"list", "extra"},
    };
    for (const auto& args : usageErrors) {
        TProgramResult r = Tool(args);
        EXPECT_EQ(r.ExitCode, 2) << JoinStrings(args, " ") << ": " << r.Err;
        EXPECT_NE(r.Err.find("Usage:"), std::string::npos);
    }
    EXPECT_EQ(TaskCount(), 0u);
}

TEST_F(TaskToolTest, ParametersAreCheckedBeforeAnythingIsWritten) {
    // Unknown names are usage errors; values out of range are errors naming key and value.
    EXPECT_EQ(Tool({"new-import", "--cl", "2", "--co", "21", "--client-code", "C", "--company-code",
                    "X", "--param", "NoSuch\\Key=1"})
                  .ExitCode,
              2);
    TProgramResult outOfRange =
        Tool({"new-import", "--cl", "2", "--co", "21", "--client-code", "C", "--company-code", "X",
              "--param", "SwipeClockOptions\\EEFilter\\Kind=7"});
    EXPECT_EQ(outOfRange.ExitCode, 1);
    EXPECT_NE(outOfRange.Err.find("SwipeClockOptions\\EEFilter\\Kind=7"), std::string::npos)
        << outOfRange.Err;
    EXPECT_EQ(TaskCount(), 0u);

    std::string id = NewImport({"--param", "SwipeClockOptions\\RateImport=2"});
    std::string ini = (tasks_ / id / "task.ini").string();
    EXPECT_NE(ReadFileText(ini).find("RateImport=2"), std::string::npos);
    EXPECT_EQ(Tool({"set-param", id, "EEFilter\\DBDTFilter\\Level", "1"}).ExitCode, 2)
        << "an export parameter on an import task";
    EXPECT_EQ(Tool({"set-param", id, "SwipeClockOptions\\RateImport", "abc"}).ExitCode, 1);
    EXPECT_EQ(Tool({"set-param", id, "OverrideEmail", "ops@example.org"}).ExitCode, 0);
    EXPECT_NE(ReadFileText(ini).find("OverrideEmail=ops@example.org"), std::string::npos);
    EXPECT_EQ(Tool({"set-param", "{9A0F0F0F-0000-4000-8000-000000000000}", "OverrideEmail", "x"})
                  .ExitCode,
              1);
}

// schedule, disable, enable, show and list with the window's rules; delete removes the
// schedule before the folder; a schedule left by a deleted task is listed and removable.
TEST_F(TaskToolTest, SchedulesAreManagedLikeTheWindowDoes) {
    crontab_.SetTable("# the user's own line\n");
    std::string id = NewImport();
    EXPECT_EQ(Tool({"schedule", id, "61 6 * * *"}).ExitCode, 1);
    EXPECT_EQ(crontab_.Table(), "# the user's own line\n");
    TProgramResult r = Tool({"schedule", id, "0 6 * * 1-5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::string table = crontab_.Table();
    EXPECT_NE(table.find("0 6 * * 1-5 { date"), std::string::npos) << table;
    EXPECT_NE(table.find("'" + (testing_support::BuildDir() / "velmora-tw-import").string() +
                         "' '" + id + "'"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find(">>'" + (tasks_ / id / "job.log").string() + "'"), std::string::npos)
        << table;
    // Where this run found its settings and configuration goes with the job.
    EXPECT_NE(table.find("XDG_CONFIG_HOME='" + temp_.File("config") + "'"), std::string::npos);
    EXPECT_NE(table.find("VELMORA_REDIRECTION_FILE='" + red_ + "'"), std::string::npos);

    r = Tool({"list"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(
        r.Out.find(id + "\tTimeclock Data Import\tCl# C200, Co# HF01\tNever run\t0 6 * * 1-5"),
        std::string::npos)
        << r.Out;
    r = Tool({"show", id});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("Next runs:"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("SwipeClockOptions\\RateImport="), std::string::npos) << r.Out;

    EXPECT_EQ(Tool({"disable", id}).ExitCode, 0);
    EXPECT_NE(crontab_.Table().find("#disabled# 0 6 * * 1-5"), std::string::npos);
    EXPECT_NE(Tool({"list"}).Out.find("\tdisabled"), std::string::npos);
    EXPECT_EQ(Tool({"enable", id}).ExitCode, 0);
    EXPECT_EQ(crontab_.Table().find("#disabled#"), std::string::npos);

    EXPECT_EQ(Tool({"delete", id}).ExitCode, 0);
    EXPECT_EQ(crontab_.Table(), "# the user's own line\n");
    EXPECT_FALSE(fs::exists(tasks_ / id));
    EXPECT_EQ(Tool({"delete", id}).ExitCode, 1) << "an unknown task";

    // A block whose task folder was removed by hand.
    std::string orphan = NewImport();
    ASSERT_EQ(Tool({"schedule", orphan, "@daily"}).ExitCode, 0);
    fs::remove_all(tasks_ / orphan);
    r = Tool({"list"});
    EXPECT_NE(r.Out.find(orphan + "\t(task folder missing"), std::string::npos) << r.Out;
    EXPECT_EQ(Tool({"delete", orphan}).ExitCode, 0);
    EXPECT_EQ(crontab_.Table(), "# the user's own line\n");
}

TEST_F(TaskToolTest, RunStartsTheProgramDetachedWithItsOutputInTheJobLog) {
    std::string id = NewImport();
    TProgramResult r = Tool({"run", id});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The run fails (no payroll server is configured) but ends with its result.
    fs::path results = tasks_ / id / "Results";
    std::string status;
    for (int i = 0; i < 3000 && status.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(results)) continue;
        for (const auto& run : fs::directory_iterator(results))
            if (fs::exists(run.path() / "status")) status = ReadFileText(run.path() / "status");
    }
    EXPECT_EQ(status.substr(0, 1), "2") << status;
    EXPECT_NE(ReadFileText(tasks_ / id / "job.log").find(" started now"), std::string::npos);
}

// A task.ini that cannot be written (a full or read-only disk) is an error, never "saved".
// Output that cannot be written (a full disk, a closed pipe) fails the command.
TEST_F(TaskToolTest, OutputThatCannotBeWrittenIsAFailure) {
    std::string id = NewImport();
    for (std::vector<std::string> args :
         {std::vector<std::string>{"list"}, {"show", id}, {"--help"}}) {
        TProgramResult r = Tool(args, "/dev/full");
        EXPECT_EQ(r.ExitCode, 1) << args[0];
        EXPECT_NE(r.Err.find("cannot write the output: No space left on device"), std::string::npos)
            << args[0] << ": " << r.Err;
    }
}

TEST_F(TaskToolTest, WritesThatFailAreErrors) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string id = NewImport();
    fs::path folder = tasks_ / id;
    std::string before = ReadFileText(folder / "task.ini");
    // The task's files move onto a small tmpfs mounted over its folder.
    fs::path saved = temp_.Path() / "saved";
    fs::copy(folder, saved, fs::copy_options::recursive);
    // A container may deny mounting even to root: then there is nothing to test here.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct TUnmount {
        fs::path Folder;
        ~TUnmount() { ::umount2(Folder.c_str(), MNT_DETACH); }
    } unmount{folder};
    fs::copy(saved, folder, fs::copy_options::recursive);
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        if (readOnly) {
            ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"),
                      0);
        } else {
            std::ofstream filler(folder / ".filler", std::ios::binary);
            std::string block(4096, 'x');
            while (filler.write(block.data(), block.size())) {
            }
        }
        TProgramResult r = Tool({"set-param", id, "OverrideEmail", "ops@example.org"});
        EXPECT_EQ(r.ExitCode, 1) << r.Out;
        // One line naming the file and the system's reason.
        EXPECT_NE(r.Err.find(id), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(readOnly ? "Read-only file system" : "No space left on device"),
                  std::string::npos)
            << r.Err;
        EXPECT_EQ(ReadFileText(folder / "task.ini"), before);
    }
}

}  // namespace
