/*
 * Adapts an IExceptionLogger to the ICommonLogger interface. Every call is forwarded to the
 * wrapped logger. Each level method maps to LogMessage with its message kind and an empty call
 * stack, and the warn variants use lmWarning. The exception-handling calls keep the wrapped
 * logger's own once-per-exception and rethrow behaviour.
 */
#include <exception>

#include "log/LoggerCore.h"

namespace {

class TCommonLogger : public ICommonLogger {
  public:
    explicit TCommonLogger(IExceptionLoggerPtr logger) : logger_(std::move(logger)) {}

    void LogEntry(const std::string& blockName) override { logger_->LogEntry(blockName); }
    void LogExit() override { logger_->LogExit(); }
    void LogContextItem(const std::string& name, const std::string& value) override {
        logger_->LogContextItem(name, value);
    }
    void LogEvent(const std::string& text, const std::string& details) override {
        // The empty third argument is the call stack; plain events never carry one, only logged
        // exceptions do.
        logger_->LogMessage(lmEvent, text, {}, details);
    }
    void LogWarning(const std::string& text, const std::string& details) override {
        logger_->LogMessage(lmWarning, text, {}, details);
    }
    void LogError(const std::string& text, const std::string& details) override {
        logger_->LogMessage(lmError, text, {}, details);
    }
    void LogDebug(const std::string& text, const std::string& details) override {
        logger_->LogMessage(lmDebug, text, {}, details);
    }
    [[noreturn]] void PassthroughException() override {
        logger_->PassthroughException();
        // The override is declared [[noreturn]], so the function needs a path that cannot return
        // even though the wrapped call raises.
        std::terminate();  // not reached: the call above always raises
    }
    void StopException() override { logger_->StopException(); }
    [[noreturn]] void PassthroughExceptionAndWarn(const std::string& text) override {
        logger_->PassthroughExceptionAndLogMessage(lmWarning, text, {});
        std::terminate();  // not reached
    }
    void StopExceptionAndWarn(const std::string& text) override {
        logger_->StopExceptionAndLogMessage(lmWarning, text, {});
    }

  private:
    IExceptionLoggerPtr logger_;
};

}  // namespace

// The new adapter shares ownership of the logger, which stays alive as long as any adapter holds
// it.
ICommonLoggerPtr CreateCommonLogger(const IExceptionLoggerPtr& logger) {
    return std::make_shared<TCommonLogger>(logger);
}
