#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/DateTime.h"
#include "common/Redirection.h"
#include "common/UserInteraction.h"
#include "log/LogWriters.h"
#include "log/LoggerKeeper.h"
#include "log/SevenZipArchive.h"

// What the log view needs from the desktop. The window implements AskSaveFileName with its
// save dialog; DesktopLogViewShell() supplies the rest with xdg-open.
class ILogViewShell {
  public:
    virtual ~ILogViewShell() = default;
    // The "Save log as..." dialog: text files (*.txt) and all files, default extension
    // ".txt", asking before overwriting. No value when the operator cancels.
    virtual std::optional<std::string> AskSaveFileName(const std::string& proposedName) = 0;
    virtual void OpenFile(const std::string& fileName) = 0;
    // Shows the folder that holds the file.
    virtual void ShowInFolder(const std::string& fileName) = 0;
};
using ILogViewShellPtr = std::shared_ptr<ILogViewShell>;

// OpenFile and ShowInFolder through xdg-open; AskSaveFileName always cancels.
ILogViewShellPtr DesktopLogViewShell();

struct TSendMailLoggerOptions {
    std::string ArchivePassword;     // configured (GetAppConfig().ArchivePassword)
    std::string SupportMailAddress;  // configured (GetAppConfig().SupportMailAddress)
    std::string ExecutableName;      // the program's name without extension
    std::string ApplicationTitle;
};
// The options of this installation.
TSendMailLoggerOptions DefaultSendMailLoggerOptions();

// The session logs of the log view and its three buttons, without the window: a developer log
// and a plain-text user log in memory for the whole session, packed into a password-protected
// archive or mailed to the support mailbox on demand.
class TSendMailLogger {
  public:
    static constexpr const char* kSaveCaption = "Save log to file and open";
    static constexpr const char* kSendCaption = "Send debug log by e-mail...";
    static constexpr const char* kPackCaption = "Pack debug log and open folder";

    TSendMailLogger(TCommonLoggerKeeper& keeper, IRedirectionPtr redirection,
                    TSendMailLoggerOptions options, IClockPtr clock = SystemClock());
    ~TSendMailLogger();
    TSendMailLogger(const TSendMailLogger&) = delete;
    TSendMailLogger& operator=(const TSendMailLogger&) = delete;

    // The session's user log, headed by its summary.
    std::string SessionUserLog() const;
    std::string SessionDebugLog() const { return debugLog_.str(); }

    // The keeper's user log file under its own name (and its newest rotated part, name.1),
    // then session-user.log and session-debug.log.
    void AddLogsToArch(T7zArchive& archive);
    std::string SaveArchiveTo(const std::string& folder);
    // <folder>/<program>-debug-log-yyyy-mm-dd-hhnn.7z (-2, -3 ... before ".7z" when that
    // name is taken), made with the program of the SevenZipDll alias at compression level 5.
    std::string SaveArchiveToInternal(const std::string& folder, TDateTime time);

    // The three buttons, each in its user-action block; errors are logged and passed on.
    // "Save log to file and open" is meant to be enabled only once a message is listed.
    void SaveLogToFileAndOpen(ILogViewShell& shell);
    void PackDebugLogAndOpenFolder(ILogViewShell& shell, IWaitIndicator& wait);
    // Mails the archive to the support mailbox through the desktop mail client. The archive is
    // removed when the mail cannot be handed over; otherwise it stays in LogArchives, because
    // the mail client reads the attachment after the call returns.
    void SendDebugLogByEmail(IWaitIndicator& wait);

    // Runs the packing program (seconds of work, touching neither the logs nor the window);
    // the window passes one that runs it on another thread and keeps painting meanwhile. By
    // default it runs in place.
    using TBlockingRunner = std::function<void(const std::function<void()>&)>;
    void SetBlockingRunner(TBlockingRunner runner) { runner_ = std::move(runner); }

    // The name proposed by the save dialog: <program>-user-log-yyyy-mm-dd-hhnn.txt.
    std::string ProposedUserLogFileName() const;

  private:
    std::string Pack(IWaitIndicator& wait);
    template <typename Action>
    void UserAction(const char* caption, Action action);

    TCommonLoggerKeeper& keeper_;
    IRedirectionPtr redirection_;
    TSendMailLoggerOptions options_;
    IClockPtr clock_;
    std::ostringstream userLog_, debugLog_;
    std::shared_ptr<TPlainTextDevLogWriter> debugWriter_;
    std::shared_ptr<TPlainTextUserLogWriter> userWriter_;
    std::shared_ptr<TStatWriter> stat_;
    TBlockingRunner runner_;
};
