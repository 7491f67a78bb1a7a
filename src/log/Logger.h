#pragma once

#include <exception>
#include <memory>
#include <string>

#include "common/TextUtils.h"

enum TLogMessageKind { lmException = 0, lmError = 1, lmWarning = 2, lmEvent = 3, lmDebug = 4 };

// The front every other subsystem logs through: nested blocks, context items, messages of
// five kinds, and exceptions logged once however many handlers they pass.
//
// The exception operations may only be called inside a catch block, with an EqzException in
// flight:  try { ... } catch (...) { logger.PassthroughException(); }
class ICommonLogger {
  public:
    virtual ~ICommonLogger() = default;

    virtual void LogEntry(const std::string& blockName) = 0;
    virtual void LogExit() = 0;
    virtual void LogContextItem(const std::string& name, const std::string& value) = 0;
    virtual void LogEvent(const std::string& text, const std::string& details = {}) = 0;
    virtual void LogWarning(const std::string& text, const std::string& details = {}) = 0;
    virtual void LogError(const std::string& text, const std::string& details = {}) = 0;
    virtual void LogDebug(const std::string& text, const std::string& details = {}) = 0;

    // Log the exception in flight unless it was logged already, then rethrow it.
    [[noreturn]] virtual void PassthroughException() = 0;
    // Log the exception in flight unless it was logged already; it counts as handled.
    virtual void StopException() = 0;
    [[noreturn]] virtual void PassthroughExceptionAndWarn(const std::string& text) = 0;
    virtual void StopExceptionAndWarn(const std::string& text) = 0;

    template <typename... Args>
    void LogEventFmt(std::string_view format, const Args&... args) {
        LogEvent(Format(format, args...));
    }
    template <typename... Args>
    void LogWarningFmt(std::string_view format, const Args&... args) {
        LogWarning(Format(format, args...));
    }
    template <typename... Args>
    void LogErrorFmt(std::string_view format, const Args&... args) {
        LogError(Format(format, args...));
    }
    template <typename... Args>
    [[noreturn]] void PassthroughExceptionAndWarnFmt(std::string_view format, const Args&... args) {
        PassthroughExceptionAndWarn(Format(format, args...));
        std::terminate();  // not reached: the call above always raises
    }
    template <typename... Args>
    void LogDebugFmt(std::string_view format, const Args&... args) {
        LogDebug(Format(format, args...));
    }
    template <typename... Args>
    void StopExceptionAndWarnFmt(std::string_view format, const Args&... args) {
        StopExceptionAndWarn(Format(format, args...));
    }
};

using ICommonLoggerPtr = std::shared_ptr<ICommonLogger>;

// Enters a block for the life of a scope; the block is always left.
class TLogBlockScope {
  public:
    TLogBlockScope(ICommonLogger& logger, const std::string& blockName) : logger_(logger) {
        logger_.LogEntry(blockName);
    }
    ~TLogBlockScope() { logger_.LogExit(); }
    TLogBlockScope(const TLogBlockScope&) = delete;
    TLogBlockScope& operator=(const TLogBlockScope&) = delete;

  private:
    ICommonLogger& logger_;
};
