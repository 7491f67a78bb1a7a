#pragma once

#include <memory>
#include <string>

#include "log/LogOutput.h"
#include "log/LogWriters.h"
#include "log/LoggerCore.h"

// Builds the logger chain (stateful logger, exception logger, common front), subscribes an
// optional sink (the log view) and manages the user log file. A plain owned object.
class TCommonLoggerKeeper {
  public:
    explicit TCommonLoggerKeeper(ILoggerEventSinkPtr sink = nullptr,
                                 const std::string& rootBlockName = DefaultRootBlockName());
    ~TCommonLoggerKeeper();
    TCommonLoggerKeeper(const TCommonLoggerKeeper&) = delete;
    TCommonLoggerKeeper& operator=(const TCommonLoggerKeeper&) = delete;

    const ICommonLoggerPtr& Logger() const { return logger_; }
    // For owners that attach writers of their own (log view, task runs).
    const IStatefulLoggerPtr& StatefulLogger() const { return stateful_; }

    void StartLoggingToFile(const std::string& fileName);
    void StopLoggingToFile();
    std::string UserLogFileName() const;
    void CloseUserLogFileTemporarily();
    std::string DevLogFileName() const { return {}; }  // the keeper writes no developer log
    void CloseDevLogFileTemporarily() {}

  private:
    ILoggerEventSinkPtr sink_;
    IStatefulLoggerPtr stateful_;
    ICommonLoggerPtr logger_;
    std::shared_ptr<TFileLogOutput> userLogOutput_;
    std::shared_ptr<TPlainTextUserLogWriter> userLogWriter_;
};
