/*
 * Builds a logger chain for tests, a stateful logger named "Test" wrapped by an exception logger
 * and then a common logger, and attaches a sink that copies each block name, context item and
 * message as it is logged. Each sink callback reads the newest entry off the logger's state, so
 * the vectors grow in logging order. The query methods only scan those vectors, while OpenBlocks
 * reads the stateful logger's live block stack.
 */
#include "RecordingLog.h"

#include <algorithm>

namespace testing_support {

class TRecordingLog::TSink : public TLoggerEventSink {
  public:
    void BlockEntered(const TLogState& state) override { Blocks.push_back(state.Last().Name); }
    void ContextItemLogged(const TLogState& state) override {
        // Takes only the newest context item of the last block, so each call adds exactly one name
        // and value pair.
        const auto& item = state.Last().Context.back();
        Context.emplace_back(item.Name, item.Value);
    }
    void MessageLogged(const TLogState& state) override {
        const auto& m = state.Last().Messages.back();
        // Stores the name of the block that is last at the time of the call, which is the block
        // the message went into.
        Messages.push_back(TRecordedMessage{m.Kind, m.Text, m.Details, state.Last().Name});
    }

    std::vector<std::string> Blocks;
    std::vector<std::pair<std::string, std::string>> Context;
    std::vector<TRecordedMessage> Messages;
};

TRecordingLog::TRecordingLog()
    : sink_(std::make_shared<TSink>()), stateful_(CreateStatefulLogger("Test")) {
    // The sink is attached before the chain is built and handed out, so the first block logged
    // through Logger() is already recorded.
    stateful_->Advise(sink_);
    logger_ = CreateCommonLogger(CreateExceptionLogger(stateful_));
}

const std::vector<std::string>& TRecordingLog::Blocks() const {
    return sink_->Blocks;
}

const std::vector<std::pair<std::string, std::string>>& TRecordingLog::Context() const {
    return sink_->Context;
}

const std::vector<TRecordedMessage>& TRecordingLog::Messages() const {
    return sink_->Messages;
}

bool TRecordingLog::HasBlock(const std::string& name) const {
    return std::find(sink_->Blocks.begin(), sink_->Blocks.end(), name) != sink_->Blocks.end();
}

bool TRecordingLog::HasMessage(TLogMessageKind kind, const std::string& text) const {
    return std::any_of(sink_->Messages.begin(), sink_->Messages.end(),
                       [&](const auto& m) { return m.Kind == kind && m.Text == text; });
}

const TRecordedMessage* TRecordingLog::FirstMessage(TLogMessageKind kind) const {
    for (const auto& m : sink_->Messages)
        if (m.Kind == kind) return &m;
    return nullptr;
}

std::vector<std::string> TRecordingLog::MessageTexts(TLogMessageKind kind) const {
    std::vector<std::string> texts;
    for (const auto& m : sink_->Messages)
        if (m.Kind == kind) texts.push_back(m.Text);
    return texts;
}

std::string TRecordingLog::ContextValue(const std::string& name) const {
    // Walks backwards so that the last value logged under a repeated name wins; "Employee Code"
    // logged as 1001 and then 1002 gives 1002.
    for (auto it = sink_->Context.rbegin(); it != sink_->Context.rend(); ++it)
        if (it->first == name) return it->second;
    return "<absent>";
}

int TRecordingLog::OpenBlocks() const {
    // Subtracts one for the root block the state always holds; with only the root open this gives
    // 0.
    return static_cast<int>(stateful_->State().Blocks().size()) - 1;
}

}  // namespace testing_support
