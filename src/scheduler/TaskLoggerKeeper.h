#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "log/LogOutput.h"
#include "log/LogWriters.h"
#include "log/LoggerCore.h"
#include "scheduler/ScheduledTask.h"

// One file to pack: where it is and the name it gets inside the archive.
struct TArchiveEntry {
    std::string Path;
    std::string NameInArchive;
};
// Writes a password-protected archive holding the entries; raises on failure.
using TArchiveWriter =
    std::function<void(const std::string& archiveFile, const std::vector<TArchiveEntry>& entries)>;

// The logging of one task run: an HTML and a plain-text user log kept in memory, the
// developer log written to the run's debug log file, and counts of errors and warnings.
class TTaskLoggerKeeper {
  public:
    // title: the task's display name followed by " log". Raises when the HTML templates
    // cannot be read.
    TTaskLoggerKeeper(const std::string& title, const TScheduledTaskFiles& files,
                      const std::string& templatesFolder, TArchiveWriter archiveWriter);
    ~TTaskLoggerKeeper();
    TTaskLoggerKeeper(const TTaskLoggerKeeper&) = delete;
    TTaskLoggerKeeper& operator=(const TTaskLoggerKeeper&) = delete;

    const ICommonLoggerPtr& Logger() const { return logger_; }
    // Detaches the writers; the HTML log gets its footer.
    void Stop();
    // The user log as Log.html with its images, then the archive for support. Before Stop it
    // saves the log as far as it goes, so what follows (the report mail) can still be logged.
    void Save();
    // After Stop: Log.html again, complete; the archive stays as Save left it.
    void SaveUserLog();
    int Errors() const { return stat_->Errors(); }
    int Warnings() const { return stat_->Warnings(); }
    // How the run ended, for the summary that heads the user logs; until it is set, the
    // summary tells it from the counts.
    void SetResult(const std::string& result) { result_ = result; }
    // The plain-text user log, headed by its summary.
    std::string UserLogText() const;

  private:
    TScheduledTaskFiles files_;
    std::string templatesFolder_;
    TArchiveWriter archiveWriter_;
    std::ostringstream html_;
    std::ostringstream userText_;
    IStatefulLoggerPtr stateful_;
    ICommonLoggerPtr logger_;
    std::shared_ptr<TFileLogOutput> debugOutput_;
    std::shared_ptr<THtmlUserLogWriter> htmlWriter_;
    std::shared_ptr<TPlainTextUserLogWriter> textWriter_;
    std::shared_ptr<TPlainTextDevLogWriter> devWriter_;
    std::shared_ptr<TStatWriter> stat_;
    bool stopped_ = false;
    std::string result_;
    size_t htmlHeaderSize_ = 0;  // the summary goes after the header

    TUserLogSummary Summary() const;
    std::string HtmlText() const;
};
