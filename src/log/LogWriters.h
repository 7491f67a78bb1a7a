#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/DateTime.h"
#include "log/LogOutput.h"
#include "log/LoggerCore.h"

class TPlainTextLogWriterBase : public TLoggerEventSink {
  public:
    explicit TPlainTextLogWriterBase(ILogOutputPtr output) : output_(std::move(output)) {}

  protected:
    ILogOutputPtr output_;
};

// The developer log: every block entry and exit, context item and message, each entry headed
// by the seconds since the previous one and indented by its depth, followed by an empty line.
class TPlainTextDevLogWriter : public TPlainTextLogWriterBase {
  public:
    // `secondsNow` is a monotonic clock in seconds; tests hand in their own.
    using TClock = std::function<double()>;
    // startTime, when given ("yyyy-mm-dd hh:mm:ss" local time), heads the log in a line of its
    // own: the entries carry only the seconds between them.
    explicit TPlainTextDevLogWriter(ILogOutputPtr output, TClock secondsNow = {},
                                    std::string startTime = {});

    void BlockEntered(const TLogState& state) override;
    void BlockLeaving(const TLogState& state) override;
    void ContextItemLogged(const TLogState& state) override;
    void MessageLogged(const TLogState& state) override;

  private:
    void Write(const TLogState& state, const std::string& text);

    TClock clock_;
    double previous_;
    std::string startTime_;  // written before the first entry, then emptied
};

// The local time of a user-log entry, "yyyy-mm-dd hh:mm:ss"; tests hand in their own.
using TEntryTimeText = std::function<std::string()>;
std::string EntryTimeText(TDateTime time);
std::string LocalEntryTimeText();

// The plain-text user log: every message except debug ones, each headed by its time, with its
// details and context.
class TPlainTextUserLogWriter : public TPlainTextLogWriterBase {
  public:
    explicit TPlainTextUserLogWriter(ILogOutputPtr output, TEntryTimeText timeText = {});
    void MessageLogged(const TLogState& state) override;

  private:
    TEntryTimeText timeText_;
};

// The plain-text user-log entry of the last message (also used by the log view).
std::string UserLogEntry(const TLogState& state);

// The HTML user log, filled into the seven templates of a folder. The header is written at
// creation, the footer at destruction: release the writer before reading the finished text.
class THtmlUserLogWriter : public TPlainTextLogWriterBase {
  public:
    // Raises when a template cannot be read.
    THtmlUserLogWriter(ILogOutputPtr output, const std::string& logName,
                       const std::string& templatesFolder, TEntryTimeText timeText = {});
    ~THtmlUserLogWriter() override;
    void MessageLogged(const TLogState& state) override;
    // What the destructor writes last; a copy of the log taken while it is open ends with it.
    const std::string& Footer() const { return footer_; }

  private:
    std::string entry_, details_, context_, contextBlock_, contextItem_, footer_;
    TEntryTimeText timeText_;
};

// What a reader of a user log needs first: how the run ended, its counts, its first error.
struct TUserLogSummary {
    std::string Result;
    int Errors = 0;
    int Warnings = 0;
    std::string FirstError;  // empty: none
};
// Lines ending in an empty line, to put before the plain-text log.
std::string PlainTextUserLogSummary(const TUserLogSummary& summary);
// A row of the shipped templates' table, to put after the HTML log's header.
std::string HtmlUserLogSummary(const TUserLogSummary& summary);

class ILogStat {
  public:
    virtual ~ILogStat() = default;
    virtual int Errors() const = 0;
    virtual int Warnings() const = 0;
};

// Counts exceptions and errors as errors, and warnings.
class TStatWriter : public TLoggerEventSink, public ILogStat {
  public:
    void MessageLogged(const TLogState& state) override;
    int Errors() const override { return errors_; }
    // The text of the first error or exception; empty when there was none.
    const std::string& FirstError() const { return firstError_; }
    int Warnings() const override { return warnings_; }

  private:
    int errors_ = 0;
    int warnings_ = 0;
    std::string firstError_;
};
