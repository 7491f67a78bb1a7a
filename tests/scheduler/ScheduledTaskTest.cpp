// Task folders, run folders, status files and the locks that keep runs, edits and deletes apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "SchedulerTestSupport.h"
#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/Guid.h"
#include "common/SettingsINI.h"
#include "common/TextUtils.h"
#include "scheduler/ScheduledTask.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace scheduler_test;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

// Fixture for the task store tests. Each test gets a fresh temporary folder, a fixed clock that
// only moves when a test calls Set, and a store rooted at "Tasks" inside that folder. Members are
// built in the order they are declared, so temp and clock exist before store uses them.
class ScheduledTaskTest : public ::testing::Test {
  protected:
    TempDir temp;
    // The store and the test share this clock, so a later clock->Set changes the start time the
    // store gives to new run folders.
    std::shared_ptr<TFixedClock> clock = std::make_shared<TFixedClock>(At(2026, 3, 14, 9, 5, 7));
    TTaskStore store{(temp.Path() / "Tasks").string(), clock};

    // Returns the message of an EqzException thrown by the action. Any other exception type
    // escapes to gtest. If nothing is thrown, the fixed text makes an EXPECT_EQ against the
    // expected message fail visibly.
    std::string ThrownMessage(const std::function<void()>& action) {
        try {
            action();
        } catch (const EqzException& e) {
            return e.Message();
        }
        return "(nothing thrown)";
    }
    // Every task made here gets the same name, friendly name and company, so checks on a loaded
    // task can compare against these literals.
    IScheduledTaskPtr MakeTask() {
        return store.NewTask("TCImport", "Timeclock Data Import", DemoCompany());
    }
};

TEST_F(ScheduledTaskTest, NewTaskWritesDefinitionAndIdentityAndLoadsBack) {
    auto task = MakeTask();
    EXPECT_TRUE(IsBracedGuid(task->GUID()));
    EXPECT_EQ(task->GUID(), UpperCase(task->GUID()));
    fs::path dir = temp.Path() / "Tasks" / task->GUID();
    EXPECT_TRUE(fs::is_directory(dir / "Results"));

    // No save call follows, yet a fresh LoadTask sees the value, so SetAsString must write through
    // to task.ini at once.
    task->ParamSettings()->SetAsString("OverrideEmail", "boss@example.com");

    auto loaded = store.LoadTask(task->GUID());
    EXPECT_EQ(loaded->Name(), "TCImport");
    EXPECT_EQ(loaded->UserFriendlyName(), "Timeclock Data Import");
    EXPECT_EQ(loaded->Company().CoNbr, 345);
    EXPECT_EQ(loaded->Company().ClientName, "Acme Holding");
    EXPECT_EQ(loaded->ParamSettings()->GetAsString("OverrideEmail"), "boss@example.com");

    std::string ini = ReadFileText(dir / "task.ini");
    EXPECT_NE(ini.find("[General]"), std::string::npos);
    EXPECT_NE(ini.find("[General.VelCompany]"), std::string::npos);
    EXPECT_NE(ini.find("[Params]"), std::string::npos);
    // Dump of the loaded task must equal the file byte for byte, not just hold the same keys.
    EXPECT_EQ(loaded->Dump(), ini);

    // immutable.ini keeps the identity under General. The friendly name reads empty there, so it
    // lives only in task.ini.
    TqzSettingsINI immutable((dir / "immutable.ini").string(), "General");
    EXPECT_EQ(immutable.GetAsString("Name"), "TCImport");
    EXPECT_EQ(immutable.GetAsString("VelCompany\\CUSTOM_COMPANY_NUMBER"), "ACME01");
    EXPECT_EQ(immutable.GetAsString("UserFriendlyName"), "");
}

// A task is made whole in a hidden folder and renamed into place: it is never listed half
// made, and creation that fails at any step leaves nothing in the tasks folder.
TEST_F(ScheduledTaskTest, CreationIsWholeOrLeavesNothing) {
    TTestLogger log;
    // The error_code form makes a Tasks folder that doesn't exist count as 0 instead of throwing.
    // Hidden entries are counted too, so a leftover staging folder would show up.
    auto entries = [&] {
        size_t count = 0;
        std::error_code ec;
        for (fs::directory_iterator it(temp.Path() / "Tasks", ec), end; !ec && it != end; ++it)
            ++count;
        return count;
    };
    // Sets a parameter and then throws, so the failure lands after part of the task has been
    // written.
    auto fails = [](IqzSettings& params) {
        params.SetAsString("OverrideEmail", "ops@example.org");
        throw EqzException("No space left on device");
    };
    EXPECT_THROW(store.NewTask("TCImport", "Timeclock Data Import", DemoCompany(), fails),
                 EqzException);
    EXPECT_EQ(entries(), 0u);

    auto task =
        store.NewTask("TCImport", "Timeclock Data Import", DemoCompany(), [&](IqzSettings& params) {
            // Inside the callback the task is still being built, so the list of tasks must be
            // empty.
            EXPECT_TRUE(store.GetTaskGUIDs(*log.Logger).empty());
            params.SetAsString("OverrideEmail", "ops@example.org");
        });
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(store.LoadTask(task->GUID())->ParamSettings()->GetAsString("OverrideEmail"),
              "ops@example.org");

    // A regular file stands where the store's parent folder should be, so creation must fail and
    // leave that file's contents untouched.
    WriteFileText(temp.File("file"), "");
    TTaskStore onFile(temp.File("file") + "/Tasks", clock);
    EXPECT_THROW(onFile.NewTask("TCImport", "Timeclock Data Import", DemoCompany()), EqzException);
    EXPECT_EQ(ReadFileText(temp.File("file")), "");
}

TEST_F(ScheduledTaskTest, OpeningABadTaskFailsWithItsMessage) {
    auto task = MakeTask();
    fs::path dir = temp.Path() / "Tasks" / task->GUID();
    std::string ini = (dir / "task.ini").string();
    std::string original = ReadFileText(ini);
    // Edits the untouched original each time, so every case starts from a good file rather than
    // from the previous case's edit. The ASSERT inside returns only from the lambda.
    auto withGeneral = [&](const std::string& from, const std::string& to) {
        std::string text = original;
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteFileText(ini, text);
    };
    struct TCase {
        std::string From, To, Message;
    } cases[] = {
        {"Version=2", "Version=1", "Task format version 1 is not supported anymore"},
        {"Version=2", "Version=3", "Task format version 3 is unknown"},
        {"Version=2", "", "Task format version 0 is not supported anymore"},
        {"Version=2", "Version=two",
         "Error in " + ini + ", task format version \"two\" is not a number"},
        {"Name=TCImport", "Name=  ", "Error in " + ini + ", task name is empty"},
        {"UserFriendlyName=Timeclock Data Import",
         "UserFriendlyName=", "Error in " + ini + ", user-friendly task name is empty"},
        {"CL_NBR=12", "CL_NBR=0", "Invalid internal client number: 0"},
        {"CL_NBR=12", "CL_NBR=two", "Invalid internal client number: two"},
    };
    // Both the editing path and the run path must reject the same bad file with the same message.
    for (const auto& c : cases) {
        withGeneral(c.From, c.To);
        EXPECT_EQ(ThrownMessage([&] { store.LoadTask(task->GUID()); }), c.Message) << c.To;
        EXPECT_EQ(ThrownMessage([&] { store.OpenTaskForRun(task->GUID()); }), c.Message) << c.To;
    }

    // The text carries no Version line, so it fails the same way as an emptied Version, as version
    // 0. The length is given explicitly as 18.
    WriteFileText(ini, std::string("\x01\xff garbage [[[ \n=\n", 18));
    EXPECT_EQ(ThrownMessage([&] { store.LoadTask(task->GUID()); }),
              "Task format version 0 is not supported anymore");

    // A missing task.ini and a missing task folder give different messages, checked in turn here.
    fs::remove(ini);
    EXPECT_EQ(ThrownMessage([&] { store.LoadTask(task->GUID()); }),
              "File " + ini + " doesn't exist");

    // This identifier passes the braced GUID check, so the failure is the missing folder and not
    // an invalid identifier.
    std::string missing = "{00000000-0000-0000-0000-000000000001}";
    EXPECT_EQ(ThrownMessage([&] { store.LoadTask(missing); }),
              "Folder " + (temp.Path() / "Tasks" / missing).string() + " doesn't exist");
}

TEST_F(ScheduledTaskTest, IdentifiersThatAreNotBracedGuidsNeverBecomePaths) {
    fs::create_directories(temp.Path() / "Tasks");
    WriteFileText(temp.Path() / "victim.txt", "keep me");
    // Includes a real GUID with "/.." appended and one without braces. Each must be rejected as an
    // identifier before any path is built, and the file next to Tasks must survive.
    for (std::string bad :
         {"", "..", "../victim.txt", "{..}", "/etc", "abc",
          "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}/..", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427"}) {
        EXPECT_EQ(ThrownMessage([&] { store.LoadTask(bad); }),
                  "Invalid task identifier: \"" + bad + "\"");
        EXPECT_THROW(store.DeleteTask(bad), EqzException);
    }
    EXPECT_EQ(ReadFileText(temp.Path() / "victim.txt"), "keep me");
}

TEST_F(ScheduledTaskTest, RunFoldersAreNamedByStartTimeAndNumberedWithinOneSecond) {
    auto task = MakeTask();
    // Both sessions start in the same clock second. The second gets " (1)" after the time-based
    // name, here 09:05:07 giving "090507".
    auto first = task->NewSession();
    auto second = task->NewSession();
    fs::path results = temp.Path() / "Tasks" / task->GUID() / "Results";
    EXPECT_EQ(fs::path(first.StatusFile).parent_path(), results / "2026-03-14-090507");
    EXPECT_EQ(fs::path(second.StatusFile).parent_path(), results / "2026-03-14-090507 (1)");
    EXPECT_EQ(second.UserLogFile,
              (results / "2026-03-14-090507 (1)" / "User" / "Log.html").string());
    EXPECT_EQ(second.DebugLogFile, (results / "2026-03-14-090507 (1)" / "task-debug.log").string());
    // The archive name is the executable name, a fixed infix and the run folder name. It lives in
    // "To Send", not in the run folder.
    EXPECT_EQ(fs::path(second.ArchiveFile).filename().string(),
              AppConstants().ExecutableName + "-task-debug-log-2026-03-14-090507 (1).7z");
    EXPECT_EQ(fs::path(second.ArchiveFile).parent_path().filename(), "To Send");

    // Started is decoded from each folder name. With no status file written yet, each run reads
    // tsInvalid.
    auto runs = task->GetTaskResults();
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) {
        EXPECT_EQ(run.Started, At(2026, 3, 14, 9, 5, 7)) << run.Folder;
        EXPECT_EQ(run.Status.Code, tsInvalid) << "no status file yet";
    }
    // Run names that would climb out of Results are refused.
    EXPECT_THROW(task->GetTaskResultFiles("../x"), EqzException);
    EXPECT_THROW(task->GetTaskResultFiles(".."), EqzException);
}

TEST_F(ScheduledTaskTest, EleventhRunLeavesTenFoldersAndNeverRemovesARunningOne) {
    auto task = MakeTask();
    std::vector<std::string> folders;
    std::unique_ptr<TTaskStatusFile> oldestStillRunning;
    for (int i = 0; i < 11; ++i) {
        // Each run starts one minute later, so all eleven get distinct folder names.
        clock->Set(At(2026, 3, 14, 10, i, 0));
        auto files = task->NewSession();
        folders.push_back(fs::path(files.StatusFile).parent_path().filename().string());
        // The first run keeps its status file open and so counts as running. The others write OK
        // through a temporary that is destroyed at the end of the statement, which releases the
        // file.
        if (i == 0)
            oldestStillRunning = std::make_unique<TTaskStatusFile>(files.StatusFile);
        else
            TTaskStatusFile(files.StatusFile).Write(tsOK, "");
    }
    fs::path results = temp.Path() / "Tasks" / task->GUID() / "Results";
    auto count = [&] {
        return std::distance(fs::directory_iterator(results), fs::directory_iterator());
    };
    // The first run still holds its status file, so the next oldest went instead.
    EXPECT_EQ(count(), 10);
    EXPECT_TRUE(fs::exists(results / folders[0]));
    EXPECT_FALSE(fs::exists(results / folders[1]));

    // Closing the first run's status file makes it removable. The next session then drops it as
    // the oldest, keeping 10 folders, and folders[2] stays.
    oldestStillRunning.reset();
    clock->Set(At(2026, 3, 14, 11, 0, 0));
    task->NewSession();
    EXPECT_EQ(count(), 10);
    EXPECT_FALSE(fs::exists(results / folders[0]));
    EXPECT_TRUE(fs::exists(results / folders[2]));
}

TEST_F(ScheduledTaskTest, StatusFilesReadAsCodeAndTextOrInvalidWithReason) {
    std::string path = temp.File("status");
    struct TCase {
        std::string Content;
        uint16_t Code;
        std::string Text;
    } cases[] = {
        {"0\r\n\r\n", 0, ""},
        {"1\r\n", 1, ""},
        {"2\n", 2, ""},
        {"3\r\nConnection refused\r\n", 3, "Connection refused"},
        {"7\r\n", tsInvalid, "Unexpected task result file format (" + path + ")"},
        {"-1\r\n", tsInvalid, "Unexpected task result file format (" + path + ")"},
        {"OK\r\n", tsInvalid, "Unexpected task result file format (" + path + ")"},
        {"", tsInterrupted, "The run ended before it wrote its result"},
    };
    // A status file is a code line with an optional text line. Codes 0 to 3 are accepted. Any
    // other code, or a code that isn't a number, reads tsInvalid with the path in the reason. An
    // empty file reads tsInterrupted.
    for (const auto& c : cases) {
        WriteFileText(path, c.Content);
        auto status = ReadStatusFromFile(path);
        EXPECT_EQ(status.Code, c.Code) << c.Content;
        EXPECT_EQ(status.Text, c.Text) << c.Content;
    }
    // For a file that can't be read, the reason carries the system error text and the path.
    auto missing = ReadStatusFromFile(temp.File("none"));
    EXPECT_EQ(missing.Code, tsInvalid);
    EXPECT_EQ(missing.Text, "Cannot read task result file: No such file or directory (" +
                                temp.File("none") + ")");

    fs::create_directories(temp.Path() / "run");
    std::string runStatus = (temp.Path() / "run" / "status").string();
    {
        // While the TTaskStatusFile object is alive, readers see tsRunning even after Write. The
        // written code counts only once the object is gone.
        TTaskStatusFile running(runStatus);
        EXPECT_EQ(ReadStatusFromFile(runStatus).Code, tsRunning);
        running.Write(tsSchedulerError, "Line one\r\nline two");
        EXPECT_EQ(ReadStatusFromFile(runStatus).Code, tsRunning);
    }
    // The line break inside the text became a single space, so the status stays two lines: "Line
    // one\r\nline two" is stored as "Line one line two".
    EXPECT_EQ(ReadFileText(runStatus), "3\r\nLine one line two\r\n");
    auto done = ReadStatusFromFile(runStatus);
    EXPECT_EQ(done.Code, 3);
    EXPECT_EQ(done.Text, "Line one line two");

    EXPECT_EQ(StatusToString(0), "OK");
    EXPECT_EQ(StatusToString(1), "Warning");
    EXPECT_EQ(StatusToString(2), "Error");
    EXPECT_EQ(StatusToString(3), "Scheduler error");
    EXPECT_EQ(StatusToString(256), "Running");
    EXPECT_EQ(StatusToString(257), "Invalid");
    EXPECT_EQ(StatusToString(tsInterrupted), "Interrupted");
}

// The " (n)" suffix is ignored. Seconds that aren't digits come out as 0, as in "0905xx" giving
// 09:05:00. A name that can't be decoded gives a zero time.
TEST_F(ScheduledTaskTest, FolderNamesDecodeToTheirStartTime) {
    EXPECT_EQ(FolderToDateTime("2026-03-14-090507"), At(2026, 3, 14, 9, 5, 7));
    EXPECT_EQ(FolderToDateTime("2026-03-14-090507 (12)"), At(2026, 3, 14, 9, 5, 7));
    EXPECT_EQ(FolderToDateTime("2026-03-14-0905xx"), At(2026, 3, 14, 9, 5, 0));
    EXPECT_TRUE(FolderToDateTime("not a run").IsZero());
    EXPECT_EQ(DateTimeToFolder(At(2026, 3, 4, 19, 5, 7)), "2026-03-04-190507");
}

TEST_F(ScheduledTaskTest, ARunningTaskCanBeReadAndRunAgainButNotChangedOrDeleted) {
    auto task = MakeTask();
    std::string guid = task->GUID();
    {
        // Opening for a run doesn't exclude a second run, but an open run blocks changes and
        // deletion, as the following lines check.
        auto run = store.OpenTaskForRun(guid);
        auto second = store.OpenTaskForRun(guid);
        EXPECT_EQ(second->Name(), "TCImport");
        // Loading for editing is still allowed. Only the write is refused, and the value stays
        // unchanged.
        auto editor = store.LoadTask(guid);
        std::string refusal =
            ThrownMessage([&] { editor->ParamSettings()->SetAsString("OverrideEmail", "x@y"); });
        EXPECT_EQ(refusal, "Task " + guid + " is being run right now; it cannot be changed");
        EXPECT_EQ(ThrownMessage([&] { store.DeleteTask(guid); }),
                  "Task " + guid + " is being run right now; it cannot be deleted");
        EXPECT_EQ(editor->ParamSettings()->GetAsString("OverrideEmail"), "");
    }
    // Both run handles were released when the block ended, so editing and deleting now succeed. A
    // second delete reports the missing folder.
    auto editor = store.LoadTask(guid);
    editor->ParamSettings()->SetAsString("OverrideEmail", "x@y");
    EXPECT_EQ(store.LoadTask(guid)->ParamSettings()->GetAsString("OverrideEmail"), "x@y");
    store.DeleteTask(guid);
    EXPECT_FALSE(fs::exists(temp.Path() / "Tasks" / guid));
    EXPECT_EQ(ThrownMessage([&] { store.DeleteTask(guid); }),
              "Folder " + (temp.Path() / "Tasks" / guid).string() + " doesn't exist");
}

// Deleting holds the task first: a running task is refused before the step that removes its
// schedule, and a failing step leaves the folder.
TEST_F(ScheduledTaskTest, DeletionStepRunsOnlyWhileTheTaskIsHeld) {
    auto task = MakeTask();
    std::string guid = task->GUID();
    int steps = 0;
    {
        auto run = store.OpenTaskForRun(guid);
        // The run is refused before the step is called, so the counter stays 0.
        EXPECT_THROW(store.DeleteTask(guid, [&] { ++steps; }), EqzException);
    }
    EXPECT_EQ(steps, 0);
    // A failing step aborts the deletion and the task files stay.
    EXPECT_THROW(store.DeleteTask(guid, [] { throw EqzException("crontab refused"); }),
                 EqzException);
    EXPECT_TRUE(fs::exists(temp.Path() / "Tasks" / guid / "task.ini"));
    // The step runs while deletion holds the task, so no run can open at the same time.
    store.DeleteTask(guid, [&] {
        ++steps;
        // While the step runs, no run can start.
        EXPECT_THROW(store.OpenTaskForRun(guid), EqzException);
    });
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(store.TaskExists(guid));
}

// Runs come by start time, the runs of one second in their "(n)" order, whatever order the
// folder lists them in or their names sort in.
TEST_F(ScheduledTaskTest, RunsAreListedByStartTimeAndNumber) {
    auto task = MakeTask();
    fs::path results = temp.Path() / "Tasks" / task->GUID() / "Results";
    // Listed out of order on purpose. "(2)" must come before "(10)", which a plain string sort
    // would reverse.
    for (const char* name : {"2026-03-14-090507 (10)", "2026-03-14-090507 (2)", "2026-03-14-090508",
                             "2026-03-14-090507", "2026-03-13-235959"})
        fs::create_directories(results / name);
    std::vector<std::string> order;
    for (const auto& run : task->GetTaskResults()) order.push_back(run.Folder);
    EXPECT_EQ(order, (std::vector<std::string>{"2026-03-13-235959", "2026-03-14-090507",
                                               "2026-03-14-090507 (2)", "2026-03-14-090507 (10)",
                                               "2026-03-14-090508"}));
}

TEST_F(ScheduledTaskTest, DeletingATaskNeverFollowsLinksOutOfItsFolder) {
    auto task = MakeTask();
    fs::path outside = temp.Path() / "outside";
    fs::create_directories(outside);
    WriteFileText(outside / "precious.txt", "keep");
    // A link inside Results points outside the task. Deletion removes the link without touching
    // what it points to.
    fs::create_directory_symlink(outside,
                                 temp.Path() / "Tasks" / task->GUID() / "Results" / "link");
    store.DeleteTask(task->GUID());
    EXPECT_EQ(ReadFileText(outside / "precious.txt"), "keep");
}

TEST_F(ScheduledTaskTest, TaskListShowsEveryFolderEvenOneThatCannotBeOpened) {
    TTestLogger log;
    EXPECT_TRUE(store.GetTaskGUIDs(*log.Logger).empty());
    auto a = MakeTask();
    auto b = MakeTask();
    // Task b loses task.ini but must still be listed. ".hidden" must not be listed.
    fs::remove(temp.Path() / "Tasks" / b->GUID() / "task.ini");
    fs::create_directories(temp.Path() / "Tasks" / ".hidden");
    auto guids = store.GetTaskGUIDs(*log.Logger);
    // The listing order isn't fixed, so both sides are sorted before comparing.
    std::sort(guids.begin(), guids.end());
    std::vector<std::string> expected{a->GUID(), b->GUID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(guids, expected);
    EXPECT_THROW(store.LoadTask(b->GUID()), EqzException);
}

// A run killed outright releases its locks: the task opens, changes and deletes again, and its
// status reads as a finished (invalid) run rather than one still going on.
TEST_F(ScheduledTaskTest, RunKilledWithSigkillLeavesTaskUsableAndStatusReadable) {
    auto task = MakeTask();
    std::string guid = task->GUID();
    // The child writes one byte once it holds the run and its status file. The parent reads it
    // before checking that the task is busy.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child calls _exit on every path, so gtest and static destructors never run in it. It
    // waits in pause until it is killed. Exit code 2 means the pipe write failed, 1 means an
    // exception.
    if (child == 0) {
        close(ready[0]);
        try {
            auto run = store.OpenTaskForRun(guid);
            auto files = run->NewSession();
            TTaskStatusFile status(files.StatusFile);
            char ok = 'y';
            if (write(ready[1], &ok, 1) != 1) _exit(2);
            pause();
        } catch (...) {
        }
        _exit(1);
    }
    // With its own write end closed, the parent's read returns 0 instead of hanging if the child
    // dies before writing.
    close(ready[1]);
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    close(ready[0]);

    // While the child lives, its run reads tsRunning and deletion is refused.
    auto runs = store.LoadTask(guid)->GetTaskResults();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status.Code, tsRunning);
    EXPECT_THROW(store.DeleteTask(guid), EqzException);

    // SIGKILL skips every destructor, so only the operating system releases the child's locks at
    // exit. waitpid makes sure that has happened before the checks.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    // The run now reads Interrupted rather than Running, and editing, running and deleting work
    // again.
    runs = store.LoadTask(guid)->GetTaskResults();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(StatusToString(runs[0].Status.Code), "Interrupted");
    store.LoadTask(guid)->ParamSettings()->SetAsString("OverrideEmail", "after@kill");
    EXPECT_EQ(store.OpenTaskForRun(guid)->ParamSettings()->GetAsString("OverrideEmail"),
              "after@kill");
    store.DeleteTask(guid);
    EXPECT_FALSE(fs::exists(temp.Path() / "Tasks" / guid));
}

}  // namespace
