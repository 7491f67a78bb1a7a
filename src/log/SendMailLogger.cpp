/*
 * Keeps a developer log and a user log of the session in memory, with error and warning counts, by
 * subscribing three writers to the keeper's stateful logger for as long as a TSendMailLogger
 * lives. The three button handlers run through UserAction, which wraps each one in a log block and
 * hands its exceptions to the logger. Packing collects the keeper's user log file, its newest
 * rotated part and both session logs into a password-protected 7z archive under a newly reserved
 * name, then prunes older archives. Mailing hands that archive to SimpleMailTo and deletes it
 * again if the hand-over fails.
 */
#include "log/SendMailLogger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/AppConfig.h"
#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/PrivateFiles.h"
#include "common/TextUtils.h"
#include "log/ChildProcess.h"
#include "log/LogFileRetention.h"
#include "log/MailTo.h"

namespace fs = std::filesystem;

namespace {

const char* const kUnit = "zqdSendMailLoggerView";

// yyyy-mm-dd-hhnn
std::string FileStamp(TDateTime time) {
    TDateParts p = DecodeDateTime(time);
    return Format("%04d-%02d-%02d-%02d%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute);
}

// <stem>.7z, or <stem>-2.7z and so on when that is taken: a new, empty file of this process, so
// that a pack in the same minute never overwrites an archive handed to the mail client (or
// deletes it when its own mail fails).
std::string ReserveArchiveName(const std::string& folder, const std::string& stem) {
    // O_EXCL makes the create fail with EEXIST when the name already exists, so the loop moves on
    // to the next suffix: stem.7z, then stem-2.7z, then stem-3.7z. Any other error raises at once
    // instead of looping forever.
    for (int n = 1;; ++n) {
        fs::path file =
            fs::path(folder) / (stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".7z");
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // The empty file is kept as the reservation; SaveToFile later replaces it by renaming the
        // finished archive over it.
        if (fd >= 0) {
            ::close(fd);
            return file.string();
        }
        if (errno != EEXIST)
            throw EqzException(
                Format("Cannot create the archive <%s>: %s", file.string(), std::strerror(errno)));
    }
}

// The opened program may run for long; the window does not wait for it.
void RunDesktopOpen(const std::string& target) {
    StartDetachedProcess({"xdg-open", target});
}

class TDesktopLogViewShell : public ILogViewShell {
  public:
    // Returning no value acts like a cancelled dialog, so SaveLogToFileAndOpen writes nothing when
    // given this shell.
    std::optional<std::string> AskSaveFileName(const std::string&) override { return {}; }
    void OpenFile(const std::string& fileName) override { RunDesktopOpen(fileName); }
    void ShowInFolder(const std::string& fileName) override {
        // Opens the folder that holds the file, not the file itself.
        RunDesktopOpen(fs::path(fileName).parent_path().string());
    }
};

}  // namespace

ILogViewShellPtr DesktopLogViewShell() {
    return std::make_shared<TDesktopLogViewShell>();
}

TSendMailLoggerOptions DefaultSendMailLoggerOptions() {
    return {GetAppConfig().ArchivePassword, GetAppConfig().SupportMailAddress,
            AppConstants().ExecutableName, AppConstants().Title};
}

// keeper_ is a reference, so the keeper must outlive this object. The destructor detaches the
// three writers in the reverse order of attaching them here.
TSendMailLogger::TSendMailLogger(TCommonLoggerKeeper& keeper, IRedirectionPtr redirection,
                                 TSendMailLoggerOptions options, IClockPtr clock)
    : keeper_(keeper),
      redirection_(std::move(redirection)),
      options_(std::move(options)),
      clock_(std::move(clock)),
      debugWriter_(std::make_shared<TPlainTextDevLogWriter>(
          std::make_shared<TStreamLogOutput>(debugLog_), TPlainTextDevLogWriter::TClock(),
          EntryTimeText(clock_->Now()))),
      userWriter_(std::make_shared<TPlainTextUserLogWriter>(
          std::make_shared<TStreamLogOutput>(userLog_),
          [clock = clock_] { return EntryTimeText(clock->Now()); })),
      stat_(std::make_shared<TStatWriter>()) {
    // From here on every block, context item and message sent to the keeper's stateful logger also
    // reaches userLog_, debugLog_ and the counters in stat_.
    keeper_.StatefulLogger()->Advise(debugWriter_);
    keeper_.StatefulLogger()->Advise(userWriter_);
    keeper_.StatefulLogger()->Advise(stat_);
}

TSendMailLogger::~TSendMailLogger() {
    keeper_.StatefulLogger()->UnAdvise(stat_);
    keeper_.StatefulLogger()->UnAdvise(userWriter_);
    keeper_.StatefulLogger()->UnAdvise(debugWriter_);
}

void TSendMailLogger::AddLogsToArch(T7zArchive& archive) {
    // An empty name means the keeper has no user log file; in that case only the two session logs
    // are packed.
    std::string userLogFile = keeper_.UserLogFileName();
    if (!userLogFile.empty()) {
        keeper_.CloseUserLogFileTemporarily();
        archive.AddFile(userLogFile, fs::path(userLogFile).filename().string());
        // The part rotated away most recently may hold the start of what support looks for.
        std::error_code error;
        if (fs::is_regular_file(userLogFile + ".1", error))
            archive.AddFile(userLogFile + ".1", fs::path(userLogFile).filename().string() + ".1");
    }
    archive.AddStream("session-user.log", SessionUserLog());
    archive.AddStream("session-debug.log", SessionDebugLog());
}

std::string TSendMailLogger::SessionUserLog() const {
    // Errors take precedence over warnings when the result text is chosen. Example: 0 errors and 2
    // warnings give "ended with warnings".
    TUserLogSummary summary{"", stat_->Errors(), stat_->Warnings(), stat_->FirstError()};
    summary.Result = summary.Errors > 0     ? "ended with errors"
                     : summary.Warnings > 0 ? "ended with warnings"
                                            : "no errors or warnings";
    return PlainTextUserLogSummary(summary) + userLog_.str();
}

std::string TSendMailLogger::SaveArchiveTo(const std::string& folder) {
    return SaveArchiveToInternal(folder, clock_->Now());
}

std::string TSendMailLogger::SaveArchiveToInternal(const std::string& folder, TDateTime time) {
    // An empty password fails the assertion here, before any archive is built.
    QZ_ASSERT(kUnit, !options_.ArchivePassword.empty());
    // The path of the 7z program comes from the SevenZipDll redirection alias.
    T7zArchive archive(redirection_->GetFilename("SevenZipDll"));
    archive.SetCompressionLevel(5);
    archive.SetPassword(options_.ArchivePassword);
    AddLogsToArch(archive);
    CreatePrivateFolders(folder);
    // The name is reserved before the slow save starts, so two packs in the same minute get
    // different archives.
    std::string file =
        ReserveArchiveName(folder, options_.ExecutableName + "-debug-log-" + FileStamp(time));
    // When a runner is set, the save may run on another thread. Either way, a failure removes the
    // reserved file and rethrows the exception.
    try {
        auto save = [&] { archive.SaveToFile(file); };
        runner_ ? runner_(save) : save();
    } catch (...) {
        std::error_code ignored;
        fs::remove(file, ignored);
        throw;
    }
    // Reached only after a successful save. The files in the folder that match
    // <program>-debug-log-*.7z are then pruned using the configured ArchivesKept value.
    PruneOldFiles(FilesMatching(folder, options_.ExecutableName + "-debug-log-", ".7z"),
                  ConfiguredLogRetention().ArchivesKept);
    return file;
}

std::string TSendMailLogger::ProposedUserLogFileName() const {
    return options_.ExecutableName + "-user-log-" + FileStamp(clock_->Now()) + ".txt";
}

// Each button runs inside a block named after its caption. An exception reaches
// PassthroughException while that block is still open.
template <typename Action>
void TSendMailLogger::UserAction(const char* caption, Action action) {
    ICommonLogger& logger = *keeper_.Logger();
    TLogBlockScope block(logger, Format("User clicked \"%s\"", caption));
    try {
        action();
    } catch (...) {
        logger.PassthroughException();
    }
}

// The wait indicator stays up for the whole pack, including the time spent in the blocking runner.
std::string TSendMailLogger::Pack(IWaitIndicator& wait) {
    TWaitScope scope(wait, "Packing log files");
    return SaveArchiveTo(redirection_->GetDirectory("LogArchives"));
}

void TSendMailLogger::SaveLogToFileAndOpen(ILogViewShell& shell) {
    UserAction(kSaveCaption, [&] {
        std::optional<std::string> fileName = shell.AskSaveFileName(ProposedUserLogFileName());
        // A cancelled dialog ends the action without writing a file.
        if (!fileName) return;
        WritePrivateFile(*fileName, SessionUserLog());
        shell.OpenFile(*fileName);
    });
}

void TSendMailLogger::PackDebugLogAndOpenFolder(ILogViewShell& shell, IWaitIndicator& wait) {
    UserAction(kPackCaption, [&] {
        std::string archive = Pack(wait);
        // Only an EqzException is wrapped again, so that the new message still gives the archive
        // path; other exceptions pass through unchanged.
        try {
            shell.ShowInFolder(archive);
        } catch (const EqzException& e) {
            // Without a desktop opener (xdg-utils) the operator still learns where it is.
            throw EqzException(
                Format("The debug log was packed into <%s>; its folder cannot be "
                       "shown: %s",
                       archive, e.Message()));
        }
    });
}

void TSendMailLogger::SendDebugLogByEmail(IWaitIndicator& wait) {
    UserAction(kSendCaption, [&] {
        std::string archive = Pack(wait);
        // The subject reads the clock again instead of reusing the archive's name stamp; both are
        // precise to the minute.
        TDateParts p = DecodeDateTime(clock_->Now());
        std::string subject =
            Format("Debug log - %s, %s", options_.ApplicationTitle,
                   Format("%04d.%02d.%02d %02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute));
        // The archive was reserved by this call, so removing it on failure cannot touch an archive
        // from an earlier pack.
        try {
            SimpleMailTo({options_.SupportMailAddress}, subject, "", {archive});
        } catch (...) {
            std::error_code ignored;
            fs::remove(archive, ignored);
            throw;
        }
    });
}
