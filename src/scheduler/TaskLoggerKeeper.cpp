/*
 * Builds the logging for one task run and saves what it produced. The constructor wires one
 * stateful logger to four sinks: an HTML user log and a plain-text user log in string streams, a
 * developer log on the debug log file, and a statistics writer counting errors and warnings. Stop
 * detaches the sinks in a fixed order. HtmlText and UserLogText put a summary ahead of the
 * buffered text. Save writes Log.html, packs it with the debug log and images into the archive,
 * then prunes older archives.
 */
#include "scheduler/TaskLoggerKeeper.h"

#include <filesystem>
#include <utility>

#include "common/Exceptions.h"
#include "common/PrivateFiles.h"
#include "common/TextUtils.h"
#include "log/HtmlLogFile.h"
#include "log/LogFileRetention.h"

namespace fs = std::filesystem;

TTaskLoggerKeeper::TTaskLoggerKeeper(const std::string& title, const TScheduledTaskFiles& files,
                                     const std::string& templatesFolder,
                                     TArchiveWriter archiveWriter)
    : files_(files),
      templatesFolder_(templatesFolder),
      archiveWriter_(std::move(archiveWriter)),
      stat_(std::make_shared<TStatWriter>()) {
    stateful_ = CreateStatefulLogger();
    logger_ = CreateCommonLogger(CreateExceptionLogger(stateful_));
    // The HTML writer first: it is the one that can fail (missing templates).
    htmlWriter_ = std::make_shared<THtmlUserLogWriter>(std::make_shared<TStreamLogOutput>(html_),
                                                       title, templatesFolder_);
    // Everything in html_ at this point is the header the writer produced on construction.
    // HtmlText inserts the summary at this offset.
    htmlHeaderSize_ = html_.str().size();
    textWriter_ =
        std::make_shared<TPlainTextUserLogWriter>(std::make_shared<TStreamLogOutput>(userText_));
    debugOutput_ = std::make_shared<TFileLogOutput>(files_.DebugLogFile);
    devWriter_ = std::make_shared<TPlainTextDevLogWriter>(
        debugOutput_, TPlainTextDevLogWriter::TClock(), LocalEntryTimeText());
    stateful_->Advise(htmlWriter_);
    stateful_->Advise(textWriter_);
    stateful_->Advise(devWriter_);
    stateful_->Advise(stat_);
}

TTaskLoggerKeeper::~TTaskLoggerKeeper() {
    try {
        // A destructor must not throw, so any failure while stopping is swallowed.
        Stop();
    } catch (...) {
    }
}

void TTaskLoggerKeeper::Stop() {
    if (stopped_) return;
    stopped_ = true;
    logger_->LogDebug("Stopping to write to user log");
    // The user writers are detached before the HTML writer is released, so its footer is the last
    // thing written to html_. The debug messages around this step still reach the developer log,
    // which is detached only afterwards.
    stateful_->UnAdvise(htmlWriter_);
    stateful_->UnAdvise(textWriter_);
    htmlWriter_.reset();  // writes the footer
    logger_->LogDebug("Stopped to write to user log");
    logger_->LogDebug("Stopping to write to debug log");
    stateful_->UnAdvise(devWriter_);
    stateful_->UnAdvise(stat_);
    devWriter_.reset();
    // The debug file is closed once the developer writer is gone, leaving it complete on disk.
    debugOutput_->CloseFileTemporarily();
}

TUserLogSummary TTaskLoggerKeeper::Summary() const {
    // With no result set, 2 errors give "FAILED"; 0 errors and 1 warning give "partially
    // succeeded"; no errors or warnings give "Successful".
    TUserLogSummary summary{result_, Errors(), Warnings(), stat_->FirstError()};
    if (summary.Result.empty())
        summary.Result = summary.Errors > 0     ? "FAILED"
                         : summary.Warnings > 0 ? "partially succeeded"
                                                : "Successful";
    return summary;
}

std::string TTaskLoggerKeeper::UserLogText() const {
    return PlainTextUserLogSummary(Summary()) + userText_.str();
}

std::string TTaskLoggerKeeper::HtmlText() const {
    std::string html = html_.str();
    // The summary is built at call time, so each call reflects the counts so far.
    html.insert(htmlHeaderSize_, HtmlUserLogSummary(Summary()));
    // While the writer is open the footer is still to come; a copy ends with it.
    if (htmlWriter_) html += htmlWriter_->Footer();
    return html;
}

void TTaskLoggerKeeper::SaveUserLog() {
    RewriteHtmlLogFile(HtmlText(), files_.UserLogFile, templatesFolder_);
}

void TTaskLoggerKeeper::Save() {
    SaveHtmlLogFileTo(HtmlText(), files_.UserLogFile, templatesFolder_);
    // The debug log is closed before packing, so the archive gets it as written up to now.
    debugOutput_->CloseFileTemporarily();
    fs::path userLog(files_.UserLogFile);
    fs::path images = userLog.parent_path() / (userLog.stem().string() + "_files");
    std::vector<TArchiveEntry> entries{
        {files_.DebugLogFile, fs::path(files_.DebugLogFile).filename().string()},
        {files_.UserLogFile, "Log.html"},
    };
    for (const char* image : {"error.png", "warning.png", "info.png"})
        entries.push_back({(images / image).string(), std::string("Log_files/") + image});
    CreatePrivateFolders(fs::path(files_.ArchiveFile).parent_path().string());
    archiveWriter_(files_.ArchiveFile, entries);
    // Archives of older runs (Results/<run>/To Send/*.7z) beyond the configured number go.
    fs::path results = fs::path(files_.ArchiveFile).parent_path().parent_path().parent_path();
    std::vector<std::string> archives;
    std::error_code ec;
    // A missing or unreadable Results folder ends the scan through ec instead of raising.
    for (fs::directory_iterator run(results, ec), end; !ec && run != end; run.increment(ec))
        for (std::string& file : FilesMatching((run->path() / "To Send").string(), "", ".7z"))
            archives.push_back(std::move(file));
    PruneOldFiles(archives, ConfiguredLogRetention().ArchivesKept);
}
