#pragma once

#include <memory>
#include <string>
#include <vector>

#include "log/LoggerCore.h"

namespace testing_support {

struct TRecordedMessage {
    TLogMessageKind Kind = lmEvent;
    std::string Text;
    std::string Details;
    std::string Block;  // the block it was logged in
};

// The real logger chain with a sink that keeps every block, context item and message, so
// tests can check what an operation logged.
class TRecordingLog {
  public:
    TRecordingLog();

    ICommonLogger& Logger() { return *logger_; }
    const ICommonLoggerPtr& LoggerPtr() const { return logger_; }

    const std::vector<std::string>& Blocks() const;
    const std::vector<std::pair<std::string, std::string>>& Context() const;
    const std::vector<TRecordedMessage>& Messages() const;

    bool HasBlock(const std::string& name) const;
    bool HasMessage(TLogMessageKind kind, const std::string& text) const;
    // The first message of that kind, or null.
    const TRecordedMessage* FirstMessage(TLogMessageKind kind) const;
    std::vector<std::string> MessageTexts(TLogMessageKind kind) const;
    // The value of the last context item with that name; "<absent>" when there is none.
    std::string ContextValue(const std::string& name) const;
    int OpenBlocks() const;  // blocks open above the root

  private:
    class TSink;
    std::shared_ptr<TSink> sink_;
    IStatefulLoggerPtr stateful_;
    ICommonLoggerPtr logger_;
};

}  // namespace testing_support
