/*
 * Tests the debug-log session (packing, saving and mailing logs), the mail client handoff, child
 * process helpers and the log view's column and memo texts. A fake mail client script is installed
 * once, through a static, before any test reads the configuration. It records its arguments to a
 * file and exits with the code in FAKE_MAIL_EXIT, so each test sets that variable and puts it back
 * to 0. TSessionFixture gives every session a temp archive folder, a chosen 7z program, a fixed
 * clock and one logged warning, and archives are checked with the real 7z test and extract
 * commands.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "log/ChildProcess.h"
#include "log/LogViewModel.h"
#include "log/MailTo.h"
#include "log/SendMailLogger.h"
#include "support/ScriptedInteraction.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WithoutEntryTimes;
using testing_support::WriteFileText;

// Every archive here is packed and checked with this password; the fixture uses it unless a test
// passes another.
const std::string kPassword = "Arch1ve pass";

// A stand-in for xdg-email: records its arguments, one a line, and exits with $FAKE_MAIL_EXIT.
// The configuration file naming it is put in place before anything reads the configuration.
struct TFakeMailClient {
    // Declared first because members initialize in declaration order, so the folder exists when
    // Script and Record call Dir.File.
    TempDir Dir;
    std::string Script = Dir.File("fake-xdg-email");
    std::string Record = Dir.File("args.txt");
    TFakeMailClient() {
        // The script writes each argument on its own line to $FAKE_MAIL_RECORD. In hold-output
        // mode it leaves a background sleep holding the output and exits 0. In keep-running mode
        // it replaces itself with sleep, so the client never ends. Either way the pid goes to a
        // .pid file next to the record.
        WriteFileText(
            Script,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_MAIL_RECORD\"\n"
            // A mail client that keeps the program's output open, or a program that waits for
            // the client to end.
            "case \"$FAKE_MAIL_EXIT\" in\n"
            "hold-output) sleep 300 & echo $! > \"$FAKE_MAIL_RECORD.pid\"; exit 0;;\n"
            "keep-running) echo $$ > \"$FAKE_MAIL_RECORD.pid\"; exec sleep 300;;\n"
            "esac\n"
            "exit ${FAKE_MAIL_EXIT:-0}\n");
        ::chmod(Script.c_str(), 0755);
        // Names the script as the mail client, so MailTo and SimpleMailTo launch it instead of a
        // desktop client.
        WriteFileText(Dir.File("test.conf"), "MailClientProgram=" + Script + "\n");
        // Overwrite flag 1 replaces any configuration file already set in the environment.
        setenv("VELMORA_CONFIG_FILE", Dir.File("test.conf").c_str(), 1);
        setenv("FAKE_MAIL_RECORD", Record.c_str(), 1);
    }
    // One argument per line, each followed by a newline, which is the form every expected argument
    // string below uses.
    std::string Arguments() const { return ReadFileText(Record); }
};
TFakeMailClient& FakeMail() {
    // A function-local static, built on the first call and shared by all tests in the process.
    static TFakeMailClient fake;
    return fake;
}
// Forces that first call during static initialization of this file, before any test body can read
// the configuration.
const bool kFakeMailReady = (FakeMail(), true);

class TFixedClock : public IClock {
  public:
    // Always the same moment, so every name stamped by the session clock has the same minute.
    // Packs within one test therefore collide and get -2, -3 suffixes.
    TDateTime Now() const override { return EncodeDateTime({2026, 3, 4, 9, 5, 7, 0}); }
};

struct TSessionFixture {
    TempDir Dir;
    IRedirectionPtr Redirection;
    std::unique_ptr<TCommonLoggerKeeper> Keeper;
    std::unique_ptr<TSendMailLogger> Session;
    testing_support::TScriptedInteraction Wait;

    explicit TSessionFixture(const std::string& sevenZip = "/usr/bin/7z",
                             const std::string& password = kPassword) {
        // Maps the archive folder to Dir/archives and the 7z program to the path under test; a bad
        // path makes packing fail.
        Redirection = std::make_shared<TGenericRedirection>(
            std::vector<TRedirectionLine>{{"LogArchives", Dir.File("archives"), ""}},
            std::vector<TRedirectionLine>{{"SevenZipDll", sevenZip, ""}});
        Keeper = std::make_unique<TCommonLoggerKeeper>(nullptr, "Test application");
        // The file prefix shows up in archive and log file names, the product name in the mail
        // subject, and the address as the only recipient.
        Session = std::make_unique<TSendMailLogger>(
            *Keeper, Redirection,
            TSendMailLoggerOptions{password, "support@example.com", "velmora-tw-import",
                                   "Velmora Import"},
            std::make_shared<TFixedClock>());
        // File logging starts before the entries below, so the log file on disk holds them too.
        Keeper->StartLoggingToFile(Dir.File("logs/velmora.log"));
        // One block with a context item and a warning gives the summary "ended with warnings", 0
        // errors and 1 warning.
        Keeper->Logger()->LogEntry("Import");
        Keeper->Logger()->LogContextItem("Company#", "ACME");
        Keeper->Logger()->LogWarning("Line skipped");
        Keeper->Logger()->LogExit();
    }
    ~TSessionFixture() {
        // The session was built from a reference to *Keeper, so it goes first while the keeper
        // still exists.
        Session.reset();
        Keeper.reset();
    }
    ICommonLogger& Log() { return *Keeper->Logger(); }
};

int SevenZip(const std::vector<std::string>& args) {
    // Only the exit code matters: 0 means the archive tested or extracted with that password.
    return RunChildProcess(args).ExitCode;
}

TEST(DebugLogArchive, OpensWithThePasswordOnlyAndHoldsTheThreeLogs) {
    TSessionFixture f;
    // The target folder does not exist yet; the name is the prefix, "debug-log" and the given time
    // to the minute.
    std::string archive = f.Session->SaveArchiveToInternal(
        f.Dir.File("out/deep"), EncodeDateTime({2026, 1, 2, 13, 45, 0, 0}));
    EXPECT_EQ(archive, f.Dir.File("out/deep/velmora-tw-import-debug-log-2026-01-02-1345.7z"));
    EXPECT_EQ(SevenZip({"7z", "t", "-p" + kPassword, archive}), 0);
    EXPECT_NE(SevenZip({"7z", "t", "-pwrong", archive}), 0);
    // A bare -p makes 7z read the password from standard input, which has nothing here, so the
    // test must fail.
    EXPECT_NE(SevenZip({"7z", "t", "-p", archive}), 0);  // an empty answer on standard input

    TempDir out;
    ASSERT_EQ(SevenZip({"7z", "x", "-p" + kPassword, "-o" + out.Path().string(), archive}), 0);
    EXPECT_NE(ReadFileText(out.Path() / "session-user.log").find("Warning: Line skipped"),
              std::string::npos);
    EXPECT_NE(ReadFileText(out.Path() / "session-debug.log").find("enter Import"),
              std::string::npos);
    // WithoutEntryTimes strips each entry's time so the file compares exactly; the context follows
    // its warning.
    EXPECT_EQ(WithoutEntryTimes(ReadFileText(out.Path() / "velmora.log")),
              "Warning: Line skipped\r\nContext:\r\nImport\r\nCompany#: ACME\r\n\r\n");
    // The user log file was closed for packing and goes on with the next line.
    f.Log().LogEvent("After packing");
    // Packing closed the user log file; this checks that logging reopened the same file and
    // appended to it.
    EXPECT_NE(ReadFileText(f.Dir.File("logs/velmora.log")).find("After packing"),
              std::string::npos);
}

TEST(DebugLogArchive, PasswordGoesOnStandardInputNeverOnTheCommandLine) {
    TempDir tools;
    std::string fake = tools.File("fake7z");
    // The fake 7z records its arguments and its standard input, then creates an empty file named
    // by its eighth argument.
    WriteFileText(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + tools.File("args") +
                            "\"\ncat > \"" + tools.File("stdin") + "\"\n: > \"$8\"\n");
    ::chmod(fake.c_str(), 0755);
    TSessionFixture f(fake);
    f.Session->SaveArchiveTo(f.Dir.File("a"));
    std::string args = ReadFileText(tools.File("args"));
    EXPECT_EQ(args.find(kPassword), std::string::npos);
    EXPECT_NE(args.find("-mx=5\n"), std::string::npos);
    // The password flag stands alone, so 7z prompts for the password on standard input.
    EXPECT_NE(args.find("\n-p\n"), std::string::npos);
    // Once, and again for versions of the program that ask to confirm it.
    EXPECT_EQ(ReadFileText(tools.File("stdin")), kPassword + "\n" + kPassword + "\n");
}

TEST(DebugLogArchive, FailureLeavesNoArchiveAndEndsTheWait) {
    TSessionFixture f("/nonexistent/7z");
    // The program path does not exist, so packing throws and the shell is never asked to open
    // anything.
    EXPECT_THROW(f.Session->PackDebugLogAndOpenFolder(*DesktopLogViewShell(), f.Wait),
                 EqzException);
    // The wait was opened once with this caption and closed again despite the exception.
    EXPECT_EQ(f.Wait.OpenWaits, 0);
    EXPECT_EQ(f.Wait.Waits, (std::vector<std::string>{"Packing log files"}));
    // No partial archive remains, whether or not the archive folder was created.
    EXPECT_TRUE(!fs::exists(f.Dir.File("archives")) || fs::is_empty(f.Dir.File("archives")));
    EXPECT_NE(f.Session->SessionUserLog().find("Exception: Cannot run /nonexistent/7z"),
              std::string::npos);
    std::string debug = f.Session->SessionDebugLog();
    // The button's block is entered in the debug log, and the exception must appear after it.
    size_t entered = debug.find("enter User clicked \"Pack debug log and open folder\"");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(debug.find("Exception: Cannot run /nonexistent/7z", entered), std::string::npos);

    TSessionFixture noPassword("/usr/bin/7z", "");
    // An empty password fails an assertion before any program runs.
    EXPECT_THROW(noPassword.Session->SaveArchiveTo(noPassword.Dir.File("x")), EAssertionFailed);
}

TEST(MailTo, ArgumentsAndFailureTexts) {
    TempDir dir;
    std::string attachment = dir.File("log.7z");
    WriteFileText(attachment, "x");
    setenv("FAKE_MAIL_EXIT", "0", 1);
    // Recipients go last, after every option, and a body starting with a dash stays the value of
    // --body.
    MailTo({"a@example.com", "b@example.com"}, {"c@example.com"}, {"d@example.com"}, true,
           "Body -text", "Subject", {attachment});
    EXPECT_EQ(FakeMail().Arguments(),
              "--utf8\n--subject\nSubject\n--body\nBody -text\n--cc\nc@example.com\n--bcc\n"
              "d@example.com\n--attach\n" +
                  attachment + "\na@example.com\nb@example.com\n");

    struct {
        std::string exitCode;
        std::string message;
    } cases[] = {
        {"2", "The specified attachment was not found. No message was sent."},
        {"5", "The specified attachment could not be open; no message was sent."},
        {"4", "One or more unspecified errors occurred; no message was sent."},
        {"3", "No desktop mail client was found; no message was sent."},
        {"9", "exit code 9"},
    };
    for (const auto& c : cases) {
        setenv("FAKE_MAIL_EXIT", c.exitCode.c_str(), 1);
        try {
            SimpleMailTo({"a@example.com"}, "s", "", {attachment});
            // Reached only if the nonzero exit did not raise.
            ADD_FAILURE() << c.exitCode;
        } catch (const EqzException& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
    // Later tests expect a client that succeeds unless they set otherwise.
    setenv("FAKE_MAIL_EXIT", "0", 1);
}

// The window never waits for the mail client: neither for one that holds the program's output
// nor for a program that waits for its client.
TEST(MailTo, HandsOverWithoutWaitingForTheMailClient) {
    TempDir dir;
    std::string attachment = dir.File("log.7z");
    WriteFileText(attachment, "x");
    // hold-output leaves a child holding the script's output, and keep-running never exits;
    // SimpleMailTo must return in both cases.
    for (const char* mode : {"hold-output", "keep-running"}) {
        setenv("FAKE_MAIL_EXIT", mode, 1);
        EXPECT_NO_THROW(SimpleMailTo({"a@example.com"}, "s", "", {attachment})) << mode;
        // The pid file lets the test stop the leftover sleep, and removing it keeps the next mode
        // from reading an old pid.
        std::string pid = Trim(ReadFileText(FakeMail().Record + ".pid"));
        ASSERT_FALSE(pid.empty()) << mode;
        ::kill(std::stoi(pid), SIGTERM);
        fs::remove(FakeMail().Record + ".pid");
    }
    setenv("FAKE_MAIL_EXIT", "0", 1);
}

TEST(MailTo, UnsafeAddressesAndMissingFilesNeverReachTheProgram) {
    // With the record removed, its absence afterwards proves that no case launched the script.
    fs::remove(FakeMail().Record);
    struct {
        std::vector<std::string> to;
        std::vector<std::string> attachments;
        int code;
    } cases[] = {
        {{"--help@example.com"}, {}, 14},
        {{"a@example.com?bcc=spy@example.com"}, {}, 14},
        {{"a@example.com other@example.com"}, {}, 14},
        {{"no-at-sign"}, {}, 14},
        {{}, {}, 14},
        {{"a@example.com"}, {"/nonexistent/file.7z"}, 11},
    };
    for (const auto& c : cases) {
        try {
            SimpleMailTo(c.to, "s", "", c.attachments);
            ADD_FAILURE();
        } catch (const EqzException& e) {
            EXPECT_EQ(e.Message(), MailErrorText(c.code));
        }
    }
    EXPECT_FALSE(fs::exists(FakeMail().Record));
    EXPECT_EQ(MailErrorText(1), "The user canceled one of the dialog boxes; no message was sent.");
    // Code 7 has no text of its own.
    EXPECT_EQ(MailErrorText(7), "");
}

TEST(SendDebugLog, MailsTheArchiveToSupportAndRemovesItWhenTheMailFails) {
    TSessionFixture f;
    setenv("FAKE_MAIL_EXIT", "0", 1);
    // Packs into the archive folder under the fixed-clock name and mails it to the support
    // address.
    f.Session->SendDebugLogByEmail(f.Wait);
    std::string archive = f.Dir.File("archives/velmora-tw-import-debug-log-2026-03-04-0905.7z");
    EXPECT_EQ(FakeMail().Arguments(),
              "--utf8\n--subject\nDebug log - Velmora Import, 2026.03.04 09:05\n"
              "--attach\n" +
                  archive + "\nsupport@example.com\n");
    // A successful handoff keeps the archive; removing it lets the failing send below pack under
    // this same name.
    EXPECT_TRUE(fs::exists(archive));  // the mail client reads it later
    fs::remove(archive);

    setenv("FAKE_MAIL_EXIT", "4", 1);
    EXPECT_THROW(f.Session->SendDebugLogByEmail(f.Wait), EqzException);
    setenv("FAKE_MAIL_EXIT", "0", 1);
    // After the client fails, the send removes its own archive.
    EXPECT_FALSE(fs::exists(archive));
    std::string log = f.Session->SessionUserLog();
    size_t first = log.find("Exception: One or more unspecified errors occurred");
    ASSERT_NE(first, std::string::npos);
    // The exception is logged exactly once, although it passes out of the send.
    EXPECT_EQ(log.find("Exception:", first + 1), std::string::npos);  // logged once
    std::string debug = f.Session->SessionDebugLog();
    // rfind picks the last entry of the button, the one for the failing send.
    size_t entered = debug.rfind("enter User clicked \"Send debug log by e-mail...\"");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(debug.find("Exception: One or more unspecified", entered), std::string::npos);
}

class TRecordingShell : public ILogViewShell {
  public:
    // An empty Answer stands for the user cancelling the save dialog.
    std::optional<std::string> Answer;
    std::vector<std::string> Calls;
    std::optional<std::string> AskSaveFileName(const std::string& proposed) override {
        Calls.push_back("ask " + proposed);
        return Answer;
    }
    void OpenFile(const std::string& f) override { Calls.push_back("open " + f); }
    void ShowInFolder(const std::string& f) override { Calls.push_back("show " + f); }
};

TEST(SendDebugLog, SaveAndPackButtons) {
    TSessionFixture f;
    TRecordingShell shell;
    // Cancelled: only the question is recorded, with nothing opened.
    f.Session->SaveLogToFileAndOpen(shell);  // cancelled
    shell.Answer = f.Dir.File("saved.txt");
    f.Session->SaveLogToFileAndOpen(shell);
    f.Session->PackDebugLogAndOpenFolder(shell, f.Wait);
    std::string proposed = "ask velmora-tw-import-user-log-2026-03-04-0905.txt";
    EXPECT_EQ(shell.Calls,
              (std::vector<std::string>{proposed, proposed, "open " + f.Dir.File("saved.txt"),
                                        "show " + f.Dir.File("archives/velmora-tw-import-debug-"
                                                             "log-2026-03-04-0905.7z")}));
    // The saved log begins with its summary; each entry has the session clock's time.
    EXPECT_EQ(ReadFileText(f.Dir.File("saved.txt"))
                  .rfind("Result: ended with warnings\r\nErrors: 0, warnings: 1\r\n\r\n"
                         "2026-03-04 09:05:07 Warning: Line skipped",
                         0),
              0u)
        << ReadFileText(f.Dir.File("saved.txt"));
}

// Packs in one minute (the session clock stands still) each get their own archive: a failed
// mail removes only its own, and a later pack never replaces one handed to the mail client.
TEST(SendDebugLog, EveryPackHasItsOwnArchiveWithTheRotatedLogToo) {
    TSessionFixture f;
    // Packing runs through the runner the window hands in (on a thread of its own there).
    int packed = 0;
    // Counts each packing, runs it on a separate thread and joins it. It then rethrows the
    // thread's exception on the caller, so failures surface as with a direct call.
    f.Session->SetBlockingRunner([&packed](const std::function<void()>& work) {
        ++packed;
        std::exception_ptr error;
        std::thread([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        }).join();
        if (error) std::rethrow_exception(error);
    });
    // A rotated file next to the log file must be packed as well.
    WriteFileText(f.Dir.File("logs/velmora.log.1"), "the rotated part\r\n");
    TRecordingShell shell;
    f.Session->PackDebugLogAndOpenFolder(shell, f.Wait);
    setenv("FAKE_MAIL_EXIT", "0", 1);
    f.Session->SendDebugLogByEmail(f.Wait);
    std::string stem = f.Dir.File("archives/velmora-tw-import-debug-log-2026-03-04-0905");
    // The first pack took the unsuffixed name, so the mail gets the -2 archive.
    EXPECT_NE(FakeMail().Arguments().find(stem + "-2.7z\n"), std::string::npos);
    setenv("FAKE_MAIL_EXIT", "4", 1);
    // This send packs -3 and removes only that one when the client fails.
    EXPECT_THROW(f.Session->SendDebugLogByEmail(f.Wait), EqzException);
    setenv("FAKE_MAIL_EXIT", "0", 1);
    EXPECT_EQ(shell.Calls, (std::vector<std::string>{"show " + stem + ".7z"}));
    EXPECT_TRUE(fs::exists(stem + ".7z"));
    EXPECT_TRUE(fs::exists(stem + "-2.7z"));
    // The removed name is free again, so the final pack below reuses -3.
    EXPECT_FALSE(fs::exists(stem + "-3.7z"));  // the failed mail's own archive

    TempDir out;
    ASSERT_EQ(SevenZip({"7z", "x", "-p" + kPassword, "-o" + out.Path().string(), stem + ".7z"}), 0);
    EXPECT_EQ(ReadFileText(out.Path() / "velmora.log.1"), "the rotated part\r\n");

    // Without a program to show the folder, the operator is told where the archive is.
    class TNoDesktopShell : public TRecordingShell {
      public:
        void ShowInFolder(const std::string&) override {
            // Stands for a desktop with no program to open folders.
            throw EqzException("Cannot run xdg-open: No such file or directory");
        }
    } noDesktop;
    std::string error =
        testing_support::ErrorOf([&] { f.Session->PackDebugLogAndOpenFolder(noDesktop, f.Wait); });
    // The archive is kept and its path is put into the error instead.
    EXPECT_EQ(error, "The debug log was packed into <" + stem +
                         "-3.7z>; its folder cannot be shown: Cannot run xdg-open: No such file "
                         "or directory");
    EXPECT_TRUE(fs::exists(stem + "-3.7z"));
    // One runner call each for the pack, two sends and the final pack.
    EXPECT_EQ(packed, 4);
}

TEST(ChildProcess, DetachedProgramsStartOrRaise) {
    TempDir dir;
    std::string marker = dir.File("started");
    // With sh -c the word after the script becomes $0, so the marker gets "ran".
    StartDetachedProcess({"sh", "-c", "echo $0 > \"$1\"", "ran", marker});
    // The process runs detached, so this polls up to 500 times at 10 ms.
    for (int i = 0; i < 500 && ReadFileText(marker).empty(); ++i) usleep(10000);
    EXPECT_EQ(ReadFileText(marker), "ran\n");
    EXPECT_THROW(StartDetachedProcess({"/nonexistent/xdg-open", "x"}), EqzException);
    // 200000 bytes through cat check that input and output are handled together rather than one
    // after the other.
    TChildProcessResult result = RunChildProcess({"cat"}, std::string(200000, 'z'));
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output.size(), 200000u);  // large input and output do not block each other
}

TEST(LogViewModel, ColumnsAndMemos) {
    TLogState state;
    state.AddBlock("App application");
    state.AddBlock("Export");
    state.Last().Context.push_back({"Component", "TimeWorks connection"});
    state.Last().Context.push_back({"Note", "a\r\nb"});
    state.AddBlock("Employee");
    state.Last().Context.push_back({"Employee Code", "E17"});
    state.AddBlock("Call");
    state.Last().Messages.push_back({lmError, "Rejected", "Field too long", ""});
    // The employee column takes the Employee Code found in the block contexts.
    EXPECT_EQ(EmployeeColumnText(state), "E17");
    // The message text is prefixed with the Component context item.
    EXPECT_EQ(MessageColumnText(state), "TimeWorks connection: Rejected");
    // Details join the message text and its detail with a blank line.
    EXPECT_EQ(DetailsMemoText(state.Last().Messages.back()), "Rejected\r\n\r\nField too long");
    // Each block name ends with a colon and its items are indented two spaces. A multi-line value
    // starts on the next line, indented four, and a block with context ends with a blank line.
    EXPECT_EQ(
        ContextMemoText(state),
        "App application:\r\nExport:\r\n  Component: TimeWorks connection\r\n"
        "  Note: \r\n    a\r\n    b\r\n\r\nEmployee:\r\n  Employee Code: E17\r\n\r\nCall:\r\n");
    state.Last().Context.push_back({"Employee Code", "E18"});
    // Two different employee codes in the blocks give "?".
    EXPECT_EQ(EmployeeColumnText(state), "?");
    TLogState none;
    none.AddBlock("root");
    // No employee code gives an empty column.
    EXPECT_EQ(EmployeeColumnText(none), "");
    int images[] = {LogViewImageIndex(lmException), LogViewImageIndex(lmError),
                    LogViewImageIndex(lmWarning), LogViewImageIndex(lmEvent),
                    LogViewImageIndex(lmDebug)};
    // Exceptions and errors share image 0; debug messages get no image (-1).
    EXPECT_EQ(std::vector<int>(std::begin(images), std::end(images)),
              (std::vector<int>{0, 0, 1, 2, -1}));
}

}  // namespace
