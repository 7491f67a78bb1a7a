#pragma once

#include <memory>
#include <string>

#include "log/LogState.h"
#include "log/Logger.h"

// Receives every change of the log state. The state is lent for the call only; keep a
// Clone() if it is needed later. The new item or message is the last one of the top block.
class ILoggerEventSink {
  public:
    virtual ~ILoggerEventSink() = default;
    virtual void BlockEntered(const TLogState& state) = 0;
    virtual void BlockLeaving(const TLogState& state) = 0;
    virtual void ContextItemLogged(const TLogState& state) = 0;
    virtual void MessageLogged(const TLogState& state) = 0;
};
using ILoggerEventSinkPtr = std::shared_ptr<ILoggerEventSink>;

// A sink that ignores everything; writers override what they need.
class TLoggerEventSink : public ILoggerEventSink {
  public:
    void BlockEntered(const TLogState&) override {}
    void BlockLeaving(const TLogState&) override {}
    void ContextItemLogged(const TLogState&) override {}
    void MessageLogged(const TLogState&) override {}
};

class ILogger {
  public:
    virtual ~ILogger() = default;
    virtual void LogEntry(const std::string& blockName) = 0;
    virtual void LogExit() = 0;
    virtual void LogContextItem(const std::string& name, const std::string& value) = 0;
    virtual void LogMessage(TLogMessageKind kind, const std::string& text,
                            const std::string& callStack, const std::string& details) = 0;
};
using ILoggerPtr = std::shared_ptr<ILogger>;

// The logger that keeps the block stack and notifies its sinks.
class IStatefulLogger : public ILogger {
  public:
    // Subscribes a sink once; a null sink is ignored.
    virtual void Advise(const ILoggerEventSinkPtr& sink) = 0;
    virtual void UnAdvise(const ILoggerEventSinkPtr& sink) = 0;
    virtual const TLogState& State() const = 0;
};
using IStatefulLoggerPtr = std::shared_ptr<IStatefulLogger>;

// Adds the logging of the exception in flight. The four operations may only be called inside
// a catch block; an exception is logged once however many handlers pass it on.
class IExceptionLogger : public ILogger {
  public:
    [[noreturn]] virtual void PassthroughException() = 0;
    virtual void StopException() = 0;
    [[noreturn]] virtual void PassthroughExceptionAndLogMessage(TLogMessageKind kind,
                                                                const std::string& text,
                                                                const std::string& details) = 0;
    virtual void StopExceptionAndLogMessage(TLogMessageKind kind, const std::string& text,
                                            const std::string& details) = 0;
};
using IExceptionLoggerPtr = std::shared_ptr<IExceptionLogger>;

// The root block is named by the application title followed by " application".
std::string DefaultRootBlockName();

IStatefulLoggerPtr CreateStatefulLogger(const std::string& rootBlockName = DefaultRootBlockName());
IExceptionLoggerPtr CreateExceptionLogger(const ILoggerPtr& logger);
ICommonLoggerPtr CreateCommonLogger(const IExceptionLoggerPtr& logger);
