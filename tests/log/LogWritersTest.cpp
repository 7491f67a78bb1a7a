/*
 * Exercises the log writers that subscribe to a stateful logger, along with the file outputs, the
 * logger keeper, HTML log saving and the log-view clone. Most tests build the same chain: a
 * stateful logger that holds the block stack and notifies its sinks, wrapped by an exception
 * logger and a common logger. A writer is attached with Advise, calls go through the common
 * logger, and the text the writer put into a stream or file is compared with an exact expected
 * string. Clocks and timestamps are passed in as lambdas, so the expected text does not depend on
 * when the test runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "common/Exceptions.h"
#include "log/HtmlLogFile.h"
#include "log/LogFileRetention.h"
#include "log/LogText.h"
#include "log/LogViewModel.h"
#include "log/LogWriters.h"
#include "log/LoggerKeeper.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::WithoutEntryTimes;
using testing_support::WriteFileText;

// Path of the shipped HTML templates under the source tree, used as the template folder or copied
// from.
std::string Templates() {
    return (SourceDir() / "data" / "html").string();
}

// A logger chain with one writer attached for the life of the fixture.
struct TWriterChain {
    // The stateful logger holds the block stack and tells each advised sink about every change;
    // the name given here becomes the root block.
    IStatefulLoggerPtr Stateful = CreateStatefulLogger("App application");
    // The common logger wraps the exception logger, which wraps Stateful, so every call on Logger,
    // including exception handling, ends in the same state and reaches the same sinks.
    ICommonLoggerPtr Logger = CreateCommonLogger(CreateExceptionLogger(Stateful));
    // Kept so DetachAll can unadvise exactly the sinks this chain attached.
    std::vector<ILoggerEventSinkPtr> Sinks;
    void Attach(ILoggerEventSinkPtr sink) {
        Stateful->Advise(sink);
        Sinks.push_back(sink);
    }
    void DetachAll() {
        for (auto& s : Sinks) Stateful->UnAdvise(s);
        Sinks.clear();
    }
    // Unadvises every sink before the members are released. When the stateful logger is destroyed
    // it reports teardown messages and block exits, and this keeps them out of the writers'
    // output.
    ~TWriterChain() { DetachAll(); }
};

TEST(LogText, Helpers) {
    EXPECT_EQ(PrefixEachLine("", "> "), "");
    EXPECT_EQ(PrefixEachLine("a\r\nb", "> "), "> a\r\n> b");
    // Level 2 gives eight spaces, so each level adds four spaces, and every line is indented, not
    // only the first.
    EXPECT_EQ(Indent("x\ny", 2), "        x\n        y");
    EXPECT_EQ(FormatCtxVal("one line"), "one line");
    // A multi-line value starts on its own line, and each of its lines is indented four spaces
    // with CRLF breaks. A one-line value is returned unchanged.
    EXPECT_EQ(FormatCtxVal("a\r\nb"), "\r\n    a\r\n    b");
    EXPECT_EQ(StrHtmlEncode("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&apos;");
    // Text is HTML-encoded first, then both CRLF and a lone LF become <br/>.
    EXPECT_EQ(PrepareHtml("x & y\r\n<z>\nw"), "x &amp; y<br/>&lt;z&gt;<br/>w");
    // Exceptions and errors map to the same image name.
    EXPECT_EQ(KindToImageName(lmException), "error");
    EXPECT_EQ(KindToImageName(lmError), "error");
    EXPECT_EQ(KindToImageName(lmWarning), "warning");
    EXPECT_EQ(KindToImageName(lmEvent), "info");
}

TEST(DevLog, HeaderIndentAndEmptyLineAfterEachEntry) {
    std::ostringstream stream;
    // Injected clock value. The writer prints the seconds since the previous entry, not since
    // start: Root item shows 0.000, A shows 1.250 after the 1.25 step, and later entries with no
    // step show 0.000 again.
    double now = 100.0;
    TWriterChain chain;
    chain.Attach(std::make_shared<TPlainTextDevLogWriter>(
        std::make_shared<TStreamLogOutput>(stream), [&now] { return now; }));
    auto& log = *chain.Logger;
    // Logged at the root, so depth is zero and there is no extra indent after the header.
    log.LogContextItem("Root item", "r");
    now += 1.25;
    log.LogEntry("A");
    log.LogEntry("B");
    log.LogEntry("C");
    log.LogContextItem("Deep", "v");
    // The details line has no time header, only pad plus the current depth indent.
    log.LogEvent("Done", "line 2");
    // LogExit closes only the innermost block C, which shows as "leave C" at C's own depth.
    log.LogExit();
    // The header "    0.000 sec | " is 16 characters long, so pad lines up continuation lines
    // under the text. Each block level adds four spaces after the header and four more before the
    // text: A is at depth one, B at two, C at three.
    const std::string h0 = "    0.000 sec | ", pad(16, ' ');
    std::string expected = h0 + pad + "Root item = r\r\n\r\n" + "    1.250 sec | " + "    " + pad +
                           "    enter A\r\n\r\n" + h0 + "        " + pad +
                           "        enter B\r\n\r\n" + h0 + "            " + pad +
                           "            enter C\r\n\r\n" + h0 + "            " + pad +
                           "            Deep = v\r\n\r\n" + h0 + "            " + pad +
                           "            Event: Done\r\n" + pad + "            line 2\r\n\r\n" + h0 +
                           "            " + pad + "            leave C\r\n\r\n";
    EXPECT_EQ(stream.str(), expected);
}

TEST(DevLog, ExceptionShowsAnEmptyLineBeforeTheCallStack) {
    std::ostringstream stream;
    TWriterChain chain;
    chain.Attach(std::make_shared<TPlainTextDevLogWriter>(
        std::make_shared<TStreamLogOutput>(stream), [] { return 0.0; }));
    // Sent straight to the stateful logger. In the output the fourth argument appears right under
    // the message, then a blank padded line, then each line of the third argument with pad in
    // front.
    chain.Stateful->LogMessage(lmException, "Boom", "frame 1\r\nframe 2", "why");
    const std::string lead = "    0.000 sec | ", pad(16, ' ');
    EXPECT_EQ(stream.str(), lead + pad + "Exception: Boom\r\n" + pad + "why\r\n" + pad + "\r\n" +
                                pad + "frame 1\r\n" + pad + "frame 2\r\n\r\n");
}

TEST(UserLog, MessagesWithDetailsAndContextButNoDebug) {
    std::ostringstream stream;
    TWriterChain chain;
    // The user log writer prefixes each message with the string this lambda returns.
    chain.Attach(std::make_shared<TPlainTextUserLogWriter>(
        std::make_shared<TStreamLogOutput>(stream),
        [] { return std::string("2026-12-13 09:00:00"); }));
    auto& log = *chain.Logger;
    log.LogEvent("Started");
    log.LogEntry("Import");
    // Context items and block entries write nothing by themselves; they appear only in the context
    // section of a later message.
    log.LogContextItem("Company#", "ACME");
    // This block has no context items, so it is left out of the context section below.
    log.LogEntry("Empty block");
    log.LogEntry("Line");
    log.LogContextItem("Server log", "first\r\nsecond");
    // Debug messages are not written to the user log.
    log.LogDebug("not for the operator");
    // The warning is followed by its details, then "Context:" and each open block that has items:
    // the block name, then "Name: value" lines. A multi-line value uses the indented form from
    // FormatCtxVal.
    log.LogWarning("Odd line", "column 7");
    EXPECT_EQ(stream.str(),
              "2026-12-13 09:00:00 Event: Started\r\n\r\n"
              "2026-12-13 09:00:00 Warning: Odd line\r\ncolumn 7\r\nContext:\r\n"
              "Import\r\nCompany#: ACME\r\n"
              "Line\r\nServer log: \r\n    first\r\n    second\r\n\r\n");
}

TEST(HtmlLog, EntriesAreEncodedAndFilledIntoTheTemplates) {
    TempDir dir;
    // Copies the full set of template files the writer loads, then replaces each one with a tiny
    // template so the expected text stays short.
    for (const char* name : {"entry.html", "details.html", "context.html", "context_block.html",
                             "context_item.html", "footer.html", "header.html"})
        fs::copy_file(fs::path(Templates()) / name, dir.Path() / name);
    // Small templates make the expected text readable.
    WriteFileText(dir.Path() / "header.html", "<h>%LOGNAME%</h>");
    WriteFileText(dir.Path() / "entry.html", "[%KIND%|%MESSAGE%|%DETAILS%|%CONTEXT%]");
    WriteFileText(dir.Path() / "details.html", "D(%DETAILS%)");
    WriteFileText(dir.Path() / "context.html", "C(%CONTEXT%)");
    WriteFileText(dir.Path() / "context_block.html", "B(%CONTEXT_BLOCK%:%CONTEXT_ITEMS%)");
    WriteFileText(dir.Path() / "context_item.html", "I(%CONTEXT_TAG%=%CONTEXT_VALUE%)");
    WriteFileText(dir.Path() / "footer.html", "<end>");

    std::ostringstream stream;
    {
        TWriterChain chain;
        chain.Attach(std::make_shared<THtmlUserLogWriter>(
            std::make_shared<TStreamLogOutput>(stream), "Run <1>", dir.Path().string() + "/"));
        auto& log = *chain.Logger;
        // Logged at the root, which has no context, and without details, so both the DETAILS and
        // CONTEXT slots are filled with empty text.
        log.LogError("A & B < C\r\nnext");
        log.LogEntry("Task");
        log.LogContextItem("Employee Code", "E&1");
        log.LogDebug("hidden");
        // Placeholder text inside a message is not substituted again: the output keeps the literal
        // %CONTEXT%. The details and context fragments are built from their own templates and
        // nested: context, then block, then item.
        log.LogWarning("Text with %CONTEXT% inside", "two\r\nlines");
    }
    // Checked only after the chain's scope ends, because the footer line appears only then. Each
    // filled template is followed by CRLF.
    EXPECT_EQ(stream.str(),
              "<h>Run &lt;1&gt;</h>\r\n"
              "[error|A &amp; B &lt; C<br/>next||]\r\n"
              "[warning|Text with %CONTEXT% inside|D(two<br/>lines)|"
              "C(B(Task:I(Employee Code=E&amp;1)))]\r\n"
              "<end>\r\n");
}

TEST(HtmlLog, ShippedTemplatesHoldEveryPlaceholder) {
    std::ostringstream stream;
    {
        TWriterChain chain;
        chain.Attach(std::make_shared<THtmlUserLogWriter>(
            std::make_shared<TStreamLogOutput>(stream), "Session", Templates()));
        chain.Logger->LogEntry("Block");
        chain.Logger->LogContextItem("Client#", "C1");
        chain.Logger->LogEvent("Hello", "more");
    }
    std::string html = stream.str();
    // With the shipped templates, no placeholder may survive into the output; the message streams
    // the name of any that does.
    for (const char* placeholder :
         {"%LOGNAME%", "%KIND%", "%MESSAGE%", "%DETAILS%", "%CONTEXT%", "%CONTEXT_BLOCK%",
          "%CONTEXT_ITEMS%", "%CONTEXT_TAG%", "%CONTEXT_VALUE%"})
        EXPECT_EQ(html.find(placeholder), std::string::npos) << placeholder;
    // The shipped templates use the log name as the page title and link images from a Log_files
    // folder.
    for (const char* part : {"<title>Session</title>", "Log_files/info.png", "Hello", "more",
                             "Client#", "C1", "</html>"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
    TempDir empty;
    // A folder without the template files makes the constructor throw instead of producing a
    // broken log.
    EXPECT_THROW(
        THtmlUserLogWriter(std::make_shared<TStreamLogOutput>(stream), "x", empty.Path().string()),
        EqzException);
}

TEST(HtmlLog, ShippedEntriesCarryTheirTime) {
    std::ostringstream stream;
    {
        TWriterChain chain;
        chain.Attach(std::make_shared<THtmlUserLogWriter>(
            std::make_shared<TStreamLogOutput>(stream), "Session", Templates(),
            [] { return std::string("2026-12-13 09:00:01"); }));
        chain.Logger->LogEvent("Hello");
    }
    EXPECT_NE(stream.str().find("<td class=\"time\">2026-12-13 09:00:01</td>"), std::string::npos);
}

// The summary names the result, both counts and the first error, encoded for HTML.
TEST(UserLogSummary, PlainAndHtml) {
    // Fields in order: the result, the error count, the warning count and the first error's text.
    TUserLogSummary failed{"FAILED", 2, 1, "Employee <E1> & co\r\nunknown"};
    // The plain-text summary keeps the first error exactly as given, line break included, and ends
    // with an empty line.
    EXPECT_EQ(PlainTextUserLogSummary(failed),
              "Result: FAILED\r\nErrors: 2, warnings: 1\r\n"
              "First error: Employee <E1> & co\r\nunknown\r\n\r\n");
    std::string html = HtmlUserLogSummary(failed);
    EXPECT_NE(html.find("Result: FAILED"), std::string::npos);
    // In the HTML summary the first error is encoded and its line break becomes <br/>.
    EXPECT_NE(html.find("First error: Employee &lt;E1&gt; &amp; co<br/>unknown"), std::string::npos)
        << html;
    // With no first error, the "First error" line is left out of both forms.
    TUserLogSummary clean{"Successful", 0, 0, ""};
    EXPECT_EQ(PlainTextUserLogSummary(clean),
              "Result: Successful\r\nErrors: 0, warnings: 0\r\n\r\n");
    EXPECT_EQ(HtmlUserLogSummary(clean).find("First error"), std::string::npos);
}

TEST(Statistics, CountsErrorsAndWarnings) {
    TWriterChain chain;
    // TStatWriter only counts; it writes no output.
    auto stat = std::make_shared<TStatWriter>();
    chain.Attach(stat);
    auto& log = *chain.Logger;
    log.LogError("e");
    log.LogWarning("w");
    log.LogEvent("ev");
    log.LogDebug("d");
    // The exception stopped here counts as a second error, but FirstError stays with the earlier
    // "e". The event and the debug message are not counted at all.
    try {
        throw EqzException("x");
    } catch (...) {
        log.StopException();
    }
    EXPECT_EQ(stat->Errors(), 2);
    EXPECT_EQ(stat->Warnings(), 1);
    EXPECT_EQ(stat->FirstError(), "e");
}

TEST(FileOutput, NeverRaisesAndRetriesOnTheNextLine) {
    TempDir dir;
    fs::path blocker = dir.Path() / "logs";
    // A file stands where the log's parent folder should be, so the output cannot open at
    // construction.
    WriteFileText(blocker, "a file where the folder should be");
    std::string name = (blocker / "sub" / "user.log").string();
    TFileLogOutput output(name);
    EXPECT_FALSE(output.IsOpen());
    // Put on an unopened output neither throws nor keeps the line: "lost" never reaches the file.
    EXPECT_NO_THROW(output.Put("lost"));
    fs::remove(blocker);
    // With the blocker gone, Put retries the open and creates the missing folders on the way. Each
    // line is written with CRLF appended.
    output.Put("first");
    // After a temporary close the next Put reopens the same file and appends, so "second" follows
    // "first".
    output.CloseFileTemporarily();
    EXPECT_FALSE(output.IsOpen());
    output.Put("second");
    EXPECT_EQ(ReadFileText(name), "first\r\nsecond\r\n");
    EXPECT_EQ(output.Filename(), name);
}

// Collects the text of every message the keeper itself logs, so its start and stop notices can be
// checked in order.
class TTextSink : public TLoggerEventSink {
  public:
    std::vector<std::string> Texts;
    void MessageLogged(const TLogState& s) override {
        Texts.push_back(s.Last().Messages.back().Text);
    }
};

TEST(LoggerKeeper, UserLogFileAndTeardown) {
    TempDir dir;
    std::string file = dir.File("user/velmora.log");
    auto sink = std::make_shared<TTextSink>();
    {
        // The keeper builds its own logger chain and advises the given sink. No user log file is
        // open until StartLoggingToFile is called.
        TCommonLoggerKeeper keeper(sink, "Velmora application");
        EXPECT_EQ(keeper.UserLogFileName(), "");
        keeper.StartLoggingToFile(file);
        EXPECT_EQ(keeper.UserLogFileName(), file);
        keeper.Logger()->LogEvent("Saved");
        // Releases the file so it can be renamed; the next message reopens the original path and
        // creates a new file there.
        keeper.CloseUserLogFileTemporarily();
        fs::rename(file, file + ".copy");  // the closed file can be moved away meanwhile
        keeper.Logger()->LogWarning("Again");
        keeper.StopLoggingToFile();
        // Sent after StopLoggingToFile, so it reaches the sink but no file.
        keeper.Logger()->LogEvent("After stop");
        EXPECT_EQ(keeper.UserLogFileName(), "");
        EXPECT_EQ(keeper.DevLogFileName(), "");
    }
    // The keeper's own start and stop notices do not appear in the user log files;
    // WithoutEntryTimes strips the varying timestamps before comparing.
    EXPECT_EQ(WithoutEntryTimes(ReadFileText(file + ".copy")), "Event: Saved\r\n\r\n");
    EXPECT_EQ(WithoutEntryTimes(ReadFileText(file)), "Warning: Again\r\n\r\n");
    // At destruction the keeper reports stopping both the developer and the user log, even though
    // neither file is open then.
    std::vector<std::string> expected = {"Exception logger created",
                                         "Starting to write user log to file <" + file + ">",
                                         "Started to write user log to file <" + file + ">",
                                         "Saved",
                                         "Again",
                                         "Stopping to write user log to file",
                                         "Stopped to write user log to file",
                                         "After stop",
                                         "Stopping to write developer log to file",
                                         "Stopped to write developer log to file",
                                         "Stopping to write user log to file",
                                         "Stopped to write user log to file"};
    EXPECT_EQ(sink->Texts, expected);
}

TEST(HtmlLogFile, SavesImagesBesideAndRefusesASecondTime) {
    TempDir dir;
    std::string file = dir.File("run/1/Log.html");
    // Creates the missing run/1 folders, writes the HTML unchanged and copies the three images
    // into Log_files beside Log.html.
    SaveHtmlLogFileTo("<html/>", file, Templates());
    EXPECT_EQ(ReadFileText(file), "<html/>");
    for (const char* name : {"error.png", "warning.png", "info.png"})
        EXPECT_TRUE(fs::exists(dir.Path() / "run/1/Log_files" / name)) << name;
    // Saving a second time to the same file throws EqzException, and Other.html is refused with an
    // assertion failure.
    EXPECT_THROW(SaveHtmlLogFileTo("<html/>", file, Templates()), EqzException);
    EXPECT_THROW(SaveHtmlLogFileTo("<html/>", dir.File("Other.html"), Templates()),
                 EAssertionFailed);

    // Through the shipped redirection file of the build folder.
    setenv("VELMORA_REDIRECTION_FILE",
           (testing_support::BuildDir() / "velmora-tw-import.red").c_str(), 1);
    // With no template folder given, the templates are located through the redirection file named
    // by the environment variable, so the images still arrive.
    SaveHtmlLogFileTo("<p/>", dir.File("run/2/Log.html"));
    unsetenv("VELMORA_REDIRECTION_FILE");
    EXPECT_TRUE(fs::exists(dir.Path() / "run/2/Log_files/info.png"));
}

}  // namespace

namespace {

// What the log view keeps per listed message must not copy the block's earlier messages:
// 10,000 warnings in one block stay within a few MB (a full copy per item took gigabytes).
TEST(LogView, ItemsKeepTheirOwnMessageAndContextSoMemoryGrowsLinearly) {
    struct TViewSink : TLoggerEventSink {
        std::vector<std::unique_ptr<TLogState>> Items;
        void MessageLogged(const TLogState& state) override {
            // CloneForLogView is what the view keeps per message; the test measures what each
            // clone holds.
            Items.push_back(CloneForLogView(state));
        }
    };
    TWriterChain chain;
    auto view = std::make_shared<TViewSink>();
    chain.Attach(view);
    const int count = 10000;
    {
        // The scope enters "Importing" now and leaves it at the closing brace, so all warnings
        // share one block that keeps growing.
        TLogBlockScope block(*chain.Logger, "Importing");
        chain.Logger->LogContextItem("Employee Code", "E-17");
        for (int i = 0; i < count; ++i) chain.Logger->LogWarningFmt("Card %d has no pay code", i);
    }
    ASSERT_EQ(view->Items.size(), static_cast<size_t>(count));
    size_t bytes = 0;
    for (size_t i = 0; i < view->Items.size(); ++i) {
        const TLogState& item = *view->Items[i];
        size_t messages = 0;
        // Estimates memory as struct sizes plus string lengths, ignoring allocator overhead; it is
        // enough to tell one message per item from thousands.
        for (const TLogBlock& block : item.Blocks()) {
            messages += block.Messages.size();
            bytes += sizeof(block) + block.Name.size();
            for (const TLogMessage& m : block.Messages) bytes += sizeof(m) + m.Text.size();
            for (const auto& c : block.Context) bytes += sizeof(c) + c.Name.size() + c.Value.size();
        }
        // Each clone holds only its own message, even though the live block held up to 10,000 by
        // then.
        EXPECT_EQ(messages, 1u);
        EXPECT_EQ(item.Last().Messages.back().Text, Format("Card %d has no pay code", int(i)));
        // The context must still come along, or the employee column would be empty.
        EXPECT_EQ(EmployeeColumnText(item), "E-17");
    }
    // 4u << 20 is 4 MiB.
    EXPECT_LT(bytes, 4u << 20);
}

}  // namespace

namespace {

TEST(LogFileRetention, AppendedLogRotatesBySizeAndOldArchivesArePruned) {
    TempDir dir;
    std::string log = dir.File("logs/user.log");
    {
        // A size limit of 100 bytes with two rotated copies, kept as .1 and .2.
        TFileLogOutput output(log, 100, 2);
        // Each line is 23 characters plus CRLF, 25 bytes, so four lines fill a file and the 40
        // lines (1000 bytes) rotate many times.
        for (int i = 0; i < 40; ++i) output.Put(Format("entry %02d of the session", i));
    }
    // Every entry is kept once in the newest files; older ones beyond two copies are gone.
    std::string kept = ReadFileText(log + ".2") + ReadFileText(log + ".1") + ReadFileText(log);
    // The newest line must survive; the oldest must be gone, because three files hold only about
    // twelve lines.
    EXPECT_NE(kept.find("entry 39"), std::string::npos);
    EXPECT_EQ(kept.find("entry 00"), std::string::npos);
    EXPECT_FALSE(fs::exists(log + ".3"));
    // The 30-byte allowance permits a single line to push a file just past the limit before it
    // rotates.
    for (const std::string& file : {log, log + ".1", log + ".2"})
        EXPECT_LE(fs::file_size(file), 100u + 30u) << file;

    std::vector<std::string> archives;
    for (int i = 0; i < 5; ++i) {
        std::string file = dir.File(Format("app-debug-log-2026-05-0%d-0630.7z", i + 1));
        WriteFileText(file, "x");
        // Archive i is made 10 - i hours old, so the last two (i = 3 and 4) are the newest.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
        archives.push_back(file);
    }
    WriteFileText(dir.File("other.7z"), "kept: not an archive of ours");
    // FilesMatching picks names by prefix and suffix only; PruneOldFiles keeps the two newest by
    // write time and deletes the rest.
    PruneOldFiles(FilesMatching(dir.Path().string(), "app-debug-log-", ".7z"), 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fs::exists(archives[i]), i >= 3) << archives[i];
    // other.7z lacks the prefix, so pruning never sees it.
    EXPECT_TRUE(fs::exists(dir.File("other.7z")));
}

}  // namespace
