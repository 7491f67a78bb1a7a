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
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "RunProgram.h"
#include "common/TextUtils.h"
#include "scheduler/CronTestSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

// The four options that new-import and new-export both need, given as option and value pairs. The
// usage-error case with only "--cl 2" exits 2, so all four are required. The two code values come
// back in the "list" description "Cl# C200, Co# HF01".
const char* const kCompany[] = {"--cl",          "2",    "--co",           "21",
                                "--client-code", "C200", "--company-code", "HF01"};

// Each test gets its own temp_ folder, redirection file, crontab and config file. Nothing the tool
// writes reaches the real user's folders.
class TaskToolTest : public ::testing::Test {
  protected:
    // crontab_ is built from temp_. That works only because temp_ is declared before crontab_,
    // since members are constructed in declaration order, not in the order of this list.
    TaskToolTest() : crontab_(temp_) {
        fs::path data = testing_support::SourceDir() / "data";
        red_ = temp_.File("tool.red");
        // SchedulerData uses %ThisDir%, and red_ lies directly in temp_. So task folders appear
        // under temp_/scheduler/Tasks, the path tasks_ holds below. Templates and queries come
        // from the source tree's data folder.
        WriteFileText(red_, "[Directories]\nHTMLTemplates=" + (data / "html").string() +
                                "\nQueries=" + (data / "queries").string() +
                                "\nSchedulerData=%ThisDir%/scheduler\nLogArchives=%ThisDir%/a\n"
                                "[Filenames]\nLog=%ThisDir%/logs/user.log\n"
                                "SevenZipDll=/usr/bin/7z\nCertificate=%ThisDir%/none.pem\n");
        tasks_ = temp_.Path() / "scheduler" / "Tasks";
        // An empty file named by VELMORA_CONFIG_FILE, because a named file that does not exist is
        // an error. Later tests overwrite it to give a bad value and then empty it again.
        WriteFileText(temp_.File("none.conf"), "");
    }
    // Runs the built velmora-tw-task with the redirection file, crontab program, config file and
    // both XDG folders all inside temp_. The job line written by "schedule" carries these values.
    // When outputFile is given, the program's output goes there; the tests pass "/dev/full" to
    // make every write of output fail.
    TProgramResult Tool(std::vector<std::string> args, const std::string& outputFile = {}) const {
        return RunProgram(
            (testing_support::BuildDir() / "velmora-tw-task").string(), args, "",
            {"VELMORA_REDIRECTION_FILE=" + red_, "VELMORA_CRONTAB_PROGRAM=" + crontab_.Program(),
             "VELMORA_CONFIG_FILE=" + temp_.File("none.conf"),
             "XDG_CONFIG_HOME=" + temp_.File("config"), "XDG_DATA_HOME=" + temp_.File("data")},
            60, outputFile);
    }
    // Creates an import task with kCompany plus any extra options and returns the trimmed stdout,
    // which callers use as the task id and folder name under tasks_. It uses EXPECT rather than
    // ASSERT, so a failed creation still returns whatever was printed.
    std::string NewImport(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"new-import"};
        args.insert(args.end(), std::begin(kCompany), std::end(kCompany));
        args.insert(args.end(), extra.begin(), extra.end());
        TProgramResult r = Tool(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return Trim(r.Out);
    }
    // Counts every entry in tasks_, files included. It returns 0 when the tool has not created the
    // folder yet.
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

// Both programs must answer --help and --version with exit 0, and with exit 1 when their output
// cannot be written. DISPLAY and QT_QPA_PLATFORM are set empty for these runs.
TEST_F(TaskToolTest, HelpVersionAndUsageErrors) {
    for (const std::string program : {"velmora-tw-task", "velmora-tw-import"}) {
        for (const std::string option : {"--help", "--version"}) {
            TProgramResult r = RunProgram((testing_support::BuildDir() / program).string(),
                                          {option}, "", {"DISPLAY=", "QT_QPA_PLATFORM="}, 30);
            EXPECT_EQ(r.ExitCode, 0) << program << " " << option << ": " << r.Err;
            // --help must print "Usage:" and --version the version text.
            EXPECT_NE(r.Out.find(option == "--help" ? "Usage:" : "1.0.0.1"), std::string::npos)
                << program << " " << option << ": " << r.Out;
            // The same call with stdout on /dev/full, where every write fails with "No space left
            // on device".
            TProgramResult full =
                RunProgram((testing_support::BuildDir() / program).string(), {option}, "",
                           {"DISPLAY=", "QT_QPA_PLATFORM="}, 30, "/dev/full");
            EXPECT_EQ(full.ExitCode, 1) << program << " " << option << " > /dev/full";
            EXPECT_NE(full.Err.find("cannot write the output"), std::string::npos) << full.Err;
        }
    }
    // An option the program does not have is a usage error, never a task run.
    TProgramResult bogus = RunProgram((testing_support::BuildDir() / "velmora-tw-import").string(),
                                      {"--bogus"}, "", {"DISPLAY=", "QT_QPA_PLATFORM="}, 30);
    // An unknown option is exit 2 with the usage text on stderr.
    EXPECT_EQ(bogus.ExitCode, 2) << bogus.Err;
    EXPECT_NE(bogus.Err.find("Usage:"), std::string::npos) << bogus.Err;
    // A subcommand's --help is not an error: exit 0 with the usage on stdout.
    TProgramResult help = Tool({"list", "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("Usage:"), std::string::npos);
    // In order: no command, an unknown command, show without an id, schedule without an
    // expression, an id that is not a GUID, new-import missing options, and list with an extra
    // argument.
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
    // None of these usage errors may leave a task folder behind.
    EXPECT_EQ(TaskCount(), 0u);

    // A tasks folder that is a file is said to be one.
    fs::create_directories(tasks_.parent_path());
    // tasks_ is made a regular file. "list" must exit 1, not 2, because this is a failure rather
    // than a usage error. The file is removed at the end so that only this case sees it.
    WriteFileText(tasks_, "");
    TProgramResult onFile = Tool({"list"});
    EXPECT_EQ(onFile.ExitCode, 1);
    EXPECT_NE(onFile.Err.find("is not a folder"), std::string::npos) << onFile.Err;
    fs::remove(tasks_);
}

TEST_F(TaskToolTest, ParametersAreCheckedBeforeAnythingIsWritten) {
    // Unknown names are usage errors; values out of range are errors naming key and value.
    EXPECT_EQ(Tool({"new-import", "--cl", "2", "--co", "21", "--client-code", "C", "--company-code",
                    "X", "--param", "NoSuch\\Key=1"})
                  .ExitCode,
              2);
    // A known key with a value out of its range also exits 2, and the message repeats key=value as
    // given.
    TProgramResult outOfRange =
        Tool({"new-import", "--cl", "2", "--co", "21", "--client-code", "C", "--company-code", "X",
              "--param", "SwipeClockOptions\\EEFilter\\Kind=7"});
    EXPECT_EQ(outOfRange.ExitCode, 2);
    EXPECT_NE(outOfRange.Err.find("SwipeClockOptions\\EEFilter\\Kind=7"), std::string::npos)
        << outOfRange.Err;
    // Neither refused creation may leave a folder, so parameters are checked before the task is
    // made.
    EXPECT_EQ(TaskCount(), 0u);

    // A --param given at creation is written into the new task.ini.
    std::string id = NewImport({"--param", "SwipeClockOptions\\RateImport=2"});
    std::string ini = (tasks_ / id / "task.ini").string();
    EXPECT_NE(ReadFileText(ini).find("RateImport=2"), std::string::npos);
    // This key is valid only for export tasks, so on this import task it is refused with exit 2.
    EXPECT_EQ(Tool({"set-param", id, "EEFilter\\DBDTFilter\\Level", "1"}).ExitCode, 2)
        << "an export parameter on an import task";
    // A value out of its range: exit code 2, one line naming the key and the value, nothing
    // written.
    const std::pair<const char*, const char*> bad[] = {
        {"SwipeClockOptions\\RateImport", "abc"},
        {"SwipeClockOptions\\Summarize", "banana"},
        {"SwipeClockOptions\\AutoImportJobCodes", "yes"},
        {"SwipeClockOptions\\EEFilter\\Kind", "-1"},
    };
    // task.ini is kept so the check after the loop can prove the four refused values changed
    // nothing.
    std::string before = ReadFileText(ini);
    for (const auto& [path, value] : bad) {
        TProgramResult r = Tool({"set-param", id, path, value});
        EXPECT_EQ(r.ExitCode, 2) << path;
        // Value errors and usage errors both exit 2. They differ in that a value error prints
        // "key=value is not ..." and no "Usage:" text.
        EXPECT_NE(r.Err.find(std::string(path) + "=" + value + " is not"), std::string::npos)
            << r.Err;
        EXPECT_EQ(r.Err.find("Usage:"), std::string::npos) << r.Err;
    }
    EXPECT_EQ(ReadFileText(ini), before);
    // "True" is accepted for Summarize, where "banana" was refused above.
    EXPECT_EQ(Tool({"set-param", id, "SwipeClockOptions\\Summarize", "True"}).ExitCode, 0);
    EXPECT_EQ(Tool({"set-param", id, "OverrideEmail", "ops@example.org"}).ExitCode, 0);
    EXPECT_NE(ReadFileText(ini).find("OverrideEmail=ops@example.org"), std::string::npos);
    // A well-formed id with no task folder is a failure, exit 1, not a usage error.
    EXPECT_EQ(Tool({"set-param", "{9A0F0F0F-0000-4000-8000-000000000000}", "OverrideEmail", "x"})
                  .ExitCode,
              1);
}

// schedule, disable, enable, show and list with the window's rules; delete removes the
// schedule before the folder; a schedule left by a deleted task is listed and removable.
TEST_F(TaskToolTest, SchedulesAreManagedLikeTheWindowDoes) {
    // A line the tool does not own. Every later comparison checks that it survives untouched.
    crontab_.SetTable("# the user's own line\n");
    std::string id = NewImport();
    // Minute 61 is out of range: exit 1, and the crontab is left exactly as seeded.
    EXPECT_EQ(Tool({"schedule", id, "61 6 * * *"}).ExitCode, 1);
    EXPECT_EQ(crontab_.Table(), "# the user's own line\n");
    TProgramResult r = Tool({"schedule", id, "0 6 * * 1-5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::string table = crontab_.Table();
    // The job line starts with the schedule expression. It runs velmora-tw-import with the quoted
    // id and appends its output to job.log in the task folder.
    EXPECT_NE(table.find("0 6 * * 1-5 { date"), std::string::npos) << table;
    EXPECT_NE(table.find("'" + (testing_support::BuildDir() / "velmora-tw-import").string() +
                         "' '" + id + "'"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find(">>'" + (tasks_ / id / "job.log").string() + "'"), std::string::npos)
        << table;
    // Where this run found its settings and configuration goes with the job.
    EXPECT_NE(table.find("XDG_CONFIG_HOME='" + temp_.File("config") + "'"), std::string::npos);
    // The redirection file this run used is written into the job, so the cron start finds the same
    // folders.
    EXPECT_NE(table.find("VELMORA_REDIRECTION_FILE='" + red_ + "'"), std::string::npos);

    r = Tool({"list"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // A list line is tab-separated: id, kind, company codes, last run ("Never run" here), and
    // schedule.
    EXPECT_NE(
        r.Out.find(id + "\tTimeclock Data Import\tCl# C200, Co# HF01\tNever run\t0 6 * * 1-5"),
        std::string::npos)
        << r.Out;
    r = Tool({"show", id});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("Next runs:"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("SwipeClockOptions\\RateImport="), std::string::npos) << r.Out;

    // Disabling keeps the line but prefixes it with "#disabled#". "list" then shows "disabled",
    // and enable removes the marker again.
    EXPECT_EQ(Tool({"disable", id}).ExitCode, 0);
    EXPECT_NE(crontab_.Table().find("#disabled# 0 6 * * 1-5"), std::string::npos);
    EXPECT_NE(Tool({"list"}).Out.find("\tdisabled"), std::string::npos);
    EXPECT_EQ(Tool({"enable", id}).ExitCode, 0);
    EXPECT_EQ(crontab_.Table().find("#disabled#"), std::string::npos);

    // Deleting restores the table to exactly the seeded line and removes the folder. A second
    // delete of the same id exits 1.
    EXPECT_EQ(Tool({"delete", id}).ExitCode, 0);
    EXPECT_EQ(crontab_.Table(), "# the user's own line\n");
    EXPECT_FALSE(fs::exists(tasks_ / id));
    EXPECT_EQ(Tool({"delete", id}).ExitCode, 1) << "an unknown task";

    // A block whose task folder was removed by hand.
    std::string orphan = NewImport();
    // The "@daily" shorthand is accepted as an expression.
    ASSERT_EQ(Tool({"schedule", orphan, "@daily"}).ExitCode, 0);
    // The folder is removed by hand while its crontab block stays, so "list" reports the block as
    // a task with a missing folder.
    fs::remove_all(tasks_ / orphan);
    r = Tool({"list"});
    EXPECT_NE(r.Out.find(orphan + "\t(task folder missing"), std::string::npos) << r.Out;
    // "delete" still removes an orphaned block, leaving only the seeded line.
    EXPECT_EQ(Tool({"delete", orphan}).ExitCode, 0);
    EXPECT_EQ(crontab_.Table(), "# the user's own line\n");
}

TEST_F(TaskToolTest, RunStartsTheProgramDetachedWithItsOutputInTheJobLog) {
    std::string id = NewImport();
    // "run" returns 0 at once while the import goes on detached. The test therefore polls for its
    // outcome.
    TProgramResult r = Tool({"run", id});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The run fails (no payroll server is configured) but ends with its result.
    fs::path results = tasks_ / id / "Results";
    std::string status;
    // Polls up to 3000 times with 10 ms sleeps, about 30 s, until any run folder under Results has
    // a status file. The first character of that file is the run's exit code.
    for (int i = 0; i < 3000 && status.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(results)) continue;
        for (const auto& run : fs::directory_iterator(results))
            if (fs::exists(run.path() / "status")) status = ReadFileText(run.path() / "status");
    }
    EXPECT_EQ(status.substr(0, 1), "2") << status;
    // The start ends with its exit code, as a cron start does.
    std::string log;
    // The job log is written after the status. Its last line "exit code N" appears only when the
    // start has ended, so the test waits for that text.
    for (int i = 0; i < 3000 && log.find("exit code") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = ReadFileText(tasks_ / id / "job.log");
    }
    // A start from "run" is logged as "started now". The status board reports such a start as "run
    // now" and one logged as "started" as "cron".
    EXPECT_NE(log.find(" started now\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nexit code 2\n"), std::string::npos) << log;
    EXPECT_NE(Tool({"show", id}).Out.find("Last run:  "), std::string::npos);
}

// What would stop a run before it begins is refused by "run" itself (exit code 1, the
// reason), and a start that did not get as far as its run shows as such, never as the
// previous run's outcome.
TEST_F(TaskToolTest, RunRefusesWhatWouldNotStartAndCheckReportsTheSame) {
    std::string id = NewImport();
    fs::path ini = tasks_ / id / "task.ini";
    std::string good = ReadFileText(ini);
    ASSERT_NE(good.find("Summarize=False"), std::string::npos) << good;
    // Makes Summarize invalid and adds a misspelled key Summarise. The first must be an error and
    // the second only a warning about an unknown parameter.
    WriteFileText(ini, ReplaceAll(good, "Summarize=False", "Summarize=banana\nSummarise=True"));
    const std::string error =
        "Error in task parameters: SwipeClockOptions\\Summarize=banana is not a yes/no value";

    TProgramResult r = Tool({"run", id});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find(error), std::string::npos) << r.Err;
    // With no job.log, nothing was started: the refusal happened before the detached start.
    EXPECT_FALSE(fs::exists(tasks_ / id / "job.log")) << "nothing was started";

    // "check" on the one task and on "--all" must give the same findings on stdout with exit 1. It
    // also reports the configuration file it read.
    for (const std::string& which : {id, std::string("--all")}) {
        r = Tool({"check", which});
        EXPECT_EQ(r.ExitCode, 1) << which;
        EXPECT_NE(r.Out.find("error: " + id + ": " + error), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("warning: " + id +
                             ": Task parameter SwipeClockOptions\\Summarise "
                             "is unknown to a task of kind TCImport"),
                  std::string::npos)
            << r.Out;
        EXPECT_NE(r.Out.find("ok: configuration file <" + temp_.File("none.conf") + ">"),
                  std::string::npos)
            << r.Out;
    }
    // With the good task.ini back, "check" exits 0 and says every parameter fits.
    WriteFileText(ini, good);
    r = Tool({"check", id});
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    EXPECT_NE(r.Out.find("ok: " + id + ": every task parameter fits"), std::string::npos);

    // A configuration value out of range, a damaged settings database.
    WriteFileText(temp_.File("none.conf"), "ArchivesKept=lots\n");
    r = Tool({"check", "--all"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Out.find("error: Invalid ArchivesKept value \"lots\""), std::string::npos) << r.Out;
    r = Tool({"run", id});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("Invalid ArchivesKept value \"lots\""), std::string::npos) << r.Err;
    WriteFileText(temp_.File("none.conf"), "");
    // A registry.db of arbitrary bytes under XDG_CONFIG_HOME. "run" must fail with some message on
    // stderr and leave no job.log.
    fs::create_directories(temp_.Path() / "config" / "Quillon");
    WriteFileText(temp_.File("config/Quillon/registry.db"), std::string(8192, 'x'));
    r = Tool({"run", id});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_FALSE(Trim(r.Err).empty());
    EXPECT_FALSE(fs::exists(tasks_ / id / "job.log")) << "nothing was started";
}

// A task.ini that cannot be written (a full or read-only disk) is an error, never "saved".
// Output that cannot be written (a full disk, a closed pipe) fails the command.
TEST_F(TaskToolTest, OutputThatCannotBeWrittenIsAFailure) {
    // A task whose identifier did not reach the caller is not kept: a retry makes no duplicate.
    std::vector<std::string> create{"new-export"};
    create.insert(create.end(), std::begin(kCompany), std::end(kCompany));
    // With stdout on /dev/full, the new id cannot be printed. The task must not be kept, so
    // TaskCount stays 0 and a retry makes no duplicate.
    TProgramResult made = Tool(create, "/dev/full");
    EXPECT_EQ(made.ExitCode, 1);
    EXPECT_NE(made.Err.find("No space left on device"), std::string::npos) << made.Err;
    EXPECT_EQ(TaskCount(), 0u);
    std::string id = NewImport();
    // "list", "show" and "--help" each exit 1 when their output cannot be written.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"list"}, {"show", id}, {"--help"}}) {
        TProgramResult r = Tool(args, "/dev/full");
        EXPECT_EQ(r.ExitCode, 1) << args[0];
        EXPECT_NE(r.Err.find("cannot write the output: No space left on device"), std::string::npos)
            << args[0] << ": " << r.Err;
    }
}

TEST_F(TaskToolTest, WritesThatFailAreErrors) {
    // Mounting needs root, so other users skip the test.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string id = NewImport();
    fs::path folder = tasks_ / id;
    std::string before = ReadFileText(folder / "task.ini");
    // The task's files move onto a small tmpfs mounted over its folder.
    fs::path saved = temp_.Path() / "saved";
    // The task's files are copied aside, because the tmpfs mounted over the folder hides its
    // contents. They are copied back onto the tmpfs below.
    fs::copy(folder, saved, fs::copy_options::recursive);
    // A container may deny mounting even to root: then there is nothing to test here.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Detaches the mount when the test scope ends, including when an ASSERT returns early.
    // MNT_DETACH lets the unmount go through even while the folder is busy.
    struct TUnmount {
        fs::path Folder;
        ~TUnmount() { ::umount2(Folder.c_str(), MNT_DETACH); }
    } unmount{folder};
    fs::copy(saved, folder, fs::copy_options::recursive);
    // The first pass fills the tmpfs. The second remounts it read-only; the filler from the first
    // pass is still there then.
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        if (readOnly) {
            ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"),
                      0);
        } else {
            std::ofstream filler(folder / ".filler", std::ios::binary);
            std::string block(4096, 'x');
            // Writes 4096-byte blocks until a write fails, which leaves the tmpfs full.
            while (filler.write(block.data(), block.size())) {
            }
        }
        // Both passes expect exit 1 with a message naming the task and the system's reason, and
        // task.ini still holding its earlier text.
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

// The board over tasks in every state: how each last start was made, what it ended with and
// said first, whether an import may have reached the payroll; failures first; filters and
// formats.
TEST_F(TaskToolTest, StatusShowsEveryTaskInOneLineFailuresFirst) {
    // Fakes a finished run: a Results subfolder named like a start time, holding a status file.
    // Its first line is the exit code and its second the first problem, separated by CRLF.
    auto run = [&](const std::string& id, const std::string& folder, const std::string& status) {
        fs::create_directories(tasks_ / id / "Results" / folder);
        WriteFileText(tasks_ / id / "Results" / folder / "status", status);
    };
    std::string never = NewImport();
    std::string ok = NewImport();
    run(ok, "2026-12-14-060001", "0\r\n\r\n");
    // A log line "started" without "now" marks a cron start, so this task shows "cron" and "yes"
    // for payroll.
    WriteFileText(tasks_ / ok / "job.log", "2026-12-14 06:00:00 started\nexit code 0\n");
    std::string failed = NewImport();
    run(failed, "2026-12-14-060001", "2\r\nThe payroll server did not answer\r\n");
    WriteFileText(tasks_ / failed / "job.log", "2026-12-14 06:00:00 started now\nexit code 2\n");
    std::string notStarted = NewImport();
    run(notStarted, "2026-12-13-060001", "0\r\n\r\n");
    // The status found is an older 0, but the later start logged "Task did not run" and exit 3.
    // The board must show "Did not start" with the later start's time, not the old OK.
    WriteFileText(tasks_ / notStarted / "job.log",
                  "2026-12-14 06:00:00 started\nTask did not run: the database is damaged\n"
                  "exit code 3\n");
    std::vector<std::string> exportArgs{"new-export"};
    exportArgs.insert(exportArgs.end(), std::begin(kCompany), std::end(kCompany));
    std::string exported = Trim(Tool(exportArgs).Out);
    // Status 1 with no job log: outcome "Warning" and starter "other", and for an export the
    // payroll column is empty.
    run(exported, "2026-12-12-060001", "1\r\n\r\n");  // started by hand: no job log

    TProgramResult r = Tool({"status", "--format", "csv"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::map<std::string, std::vector<std::string>> byTask;
    std::vector<std::string> order;
    // Skips the header row (first field "TASK") and any line with fewer than 12 fields. Columns
    // used: 5 start time, 6 started by, 7 outcome, 8 payroll, 11 first problem.
    for (const std::string& line : SplitString(r.Out, '\n')) {
        std::vector<std::string> fields = SplitString(Trim(line), ',');
        if (fields.size() < 12 || fields[0] == "TASK") continue;
        byTask[fields[0]] = fields;
        order.push_back(fields[0]);
    }
    ASSERT_EQ(byTask.size(), 5u) << r.Out;
    // Outcome, started by, payroll, first problem.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string, std::string>>
        expected = {
            {never, "Never run", "", "no", ""},
            {ok, "OK", "cron", "yes", ""},
            {failed, "Error", "run now", "maybe", "The payroll server did not answer"},
            {notStarted, "Did not start", "cron", "no",
             "Task did not run: the database is damaged"},
            {exported, "Warning", "other", "", ""},
        };
    for (const auto& [id, outcome, by, payroll, problem] : expected) {
        SCOPED_TRACE(outcome);
        const std::vector<std::string>& f = byTask[id];
        EXPECT_EQ(f[7], outcome);
        EXPECT_EQ(f[6], by);
        EXPECT_EQ(f[8], payroll);
        EXPECT_EQ(f[11], problem);
    }
    EXPECT_EQ(byTask[notStarted][5], "2026-12-14T06:00:00");
    // Failures first.
    std::set<std::string> firstTwo(order.begin(), order.begin() + 2);
    EXPECT_EQ(firstTwo, (std::set<std::string>{failed, notStarted}));

    r = Tool({"status", "--failed"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Out.find(failed), std::string::npos);
    EXPECT_NE(r.Out.find(notStarted), std::string::npos);
    EXPECT_EQ(r.Out.find(ok), std::string::npos) << r.Out;
    // The day filter drops the export, whose last run was earlier, and the task that never ran,
    // but keeps the task started on that day.
    r = Tool({"status", "--since", "2026-12-14"});
    EXPECT_EQ(r.Out.find(exported), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find(never), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(ok), std::string::npos) << r.Out;

    // JSON that a standard reader takes, with one object per task.
    r = Tool({"status", "--format", "json"});
    ASSERT_EQ(r.ExitCode, 0);
    // Python's json module must parse the output. The script prints the element count and the
    // first element's outcome, and "5 " confirms one object per task.
    TProgramResult parsed = RunProgram(
        "/usr/bin/python3",
        {"-c", "import json,sys; d=json.load(sys.stdin); print(len(d), d[0]['outcome'])"}, r.Out,
        {}, 30);
    EXPECT_EQ(parsed.ExitCode, 0) << parsed.Err;
    EXPECT_EQ(Trim(parsed.Out).substr(0, 2), "5 ") << parsed.Out;

    // An unknown format, a date that does not parse, a missing value and an unknown option are all
    // usage errors.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"status", "--format", "xml"},
          {"status", "--since", "yesterday"},
          {"status", "--since"},
          {"status", "--bogus"}})
        EXPECT_EQ(Tool(bad).ExitCode, 2) << bad.back();
    // An unwritable output fails "status" too, with exit 1.
    EXPECT_EQ(Tool({"status"}, "/dev/full").ExitCode, 1);
}

}  // namespace
