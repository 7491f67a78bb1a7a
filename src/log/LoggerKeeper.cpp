/*
 * Owns an application's logger chain and its optional user log file. The constructor builds the
 * stateful logger, subscribes the given sink, and wraps the logger in the exception and common
 * loggers. StartLoggingToFile and StopLoggingToFile swap a plain-text user log writer, on a file
 * rotated by size, in and out. The destructor stops file logging before unsubscribing the sink.
 */
#include "log/LoggerKeeper.h"

#include "log/LogFileRetention.h"

TCommonLoggerKeeper::TCommonLoggerKeeper(ILoggerEventSinkPtr sink, const std::string& rootBlockName)
    : sink_(std::move(sink)), stateful_(CreateStatefulLogger(rootBlockName)) {
    // The sink is subscribed before the wrappers are built, so it receives everything logged
    // through logger_.
    stateful_->Advise(sink_);
    logger_ = CreateCommonLogger(CreateExceptionLogger(stateful_));
}

TCommonLoggerKeeper::~TCommonLoggerKeeper() {
    logger_->LogDebug("Stopping to write developer log to file");
    logger_->LogDebug("Stopped to write developer log to file");
    StopLoggingToFile();
    stateful_->UnAdvise(sink_);
}

void TCommonLoggerKeeper::StartLoggingToFile(const std::string& fileName) {
    logger_->LogDebug("Starting to write user log to file <" + fileName + ">");
    // A writer from an earlier start is unsubscribed first, so a second start leaves one writer,
    // on the new file.
    if (userLogWriter_) stateful_->UnAdvise(userLogWriter_);
    userLogWriter_.reset();
    // The file is appended to by every session: it is rotated by size.
    TLogRetention retention = ConfiguredLogRetention();
    userLogOutput_ = std::make_shared<TFileLogOutput>(fileName, retention.UserLogMaxBytes,
                                                      retention.UserLogFilesKept);
    userLogWriter_ = std::make_shared<TPlainTextUserLogWriter>(userLogOutput_);
    stateful_->Advise(userLogWriter_);
    // Logged after Advise, so this message reaches the new writer, which drops it as a debug
    // message.
    logger_->LogDebug("Started to write user log to file <" + fileName + ">");
}

void TCommonLoggerKeeper::StopLoggingToFile() {
    logger_->LogDebug("Stopping to write user log to file");
    // Also works when no file is being written: the writer and output pointers are then already
    // empty.
    if (userLogWriter_) stateful_->UnAdvise(userLogWriter_);
    userLogWriter_.reset();
    userLogOutput_.reset();
    logger_->LogDebug("Stopped to write user log to file");
}

std::string TCommonLoggerKeeper::UserLogFileName() const {
    // Empty before StartLoggingToFile and after StopLoggingToFile.
    return userLogOutput_ ? userLogOutput_->Filename() : std::string();
}

void TCommonLoggerKeeper::CloseUserLogFileTemporarily() {
    if (userLogOutput_) userLogOutput_->CloseFileTemporarily();
}
