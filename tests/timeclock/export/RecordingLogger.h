#pragma once

#include <string>
#include <vector>

#include "log/Logger.h"

// A logger for tests: keeps every block, context item and message in order, with the
// blocks open at the time, so a test can check what was logged where.
class TRecordingLogger : public ICommonLogger {
  public:
    struct TEntry {
        std::string Kind;  // "enter", "exit", "context", "event", "warning", "error", "debug",
                           // "exception"
        std::string Text;
        std::string Details;
        std::string Block;  // the innermost open block
    };

    std::vector<TEntry> Entries;
    std::vector<std::string> Blocks;  // open blocks, outermost first

    void LogEntry(const std::string& blockName) override;
    void LogExit() override;
    void LogContextItem(const std::string& name, const std::string& value) override;
    void LogEvent(const std::string& text, const std::string& details = {}) override;
    void LogWarning(const std::string& text, const std::string& details = {}) override;
    void LogError(const std::string& text, const std::string& details = {}) override;
    void LogDebug(const std::string& text, const std::string& details = {}) override;
    [[noreturn]] void PassthroughException() override;
    void StopException() override;
    [[noreturn]] void PassthroughExceptionAndWarn(const std::string& text) override;
    void StopExceptionAndWarn(const std::string& text) override;

    // Texts of the entries of one kind, in order.
    std::vector<std::string> Texts(const std::string& kind) const;
    bool Has(const std::string& kind, const std::string& text) const;
    // Every text and detail, to look for what must never be logged.
    std::string AllText() const;

  private:
    void Add(const std::string& kind, const std::string& text, const std::string& details = {});
    void LogCurrentException();
};
