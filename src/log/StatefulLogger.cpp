#include <algorithm>
#include <vector>

#include "common/AppConstants.h"
#include "log/LoggerCore.h"

namespace {

class TStatefulLogger : public IStatefulLogger {
  public:
    explicit TStatefulLogger(const std::string& rootBlockName) { LogEntry(rootBlockName); }

    // The root block is left with a last notification. Sinks still subscribed get it and are
    // then released; a destructor must not raise, so that is not treated as an error here.
    ~TStatefulLogger() override {
        while (state_.IsValid()) LeaveTopBlock();
        sinks_.clear();
    }

    void LogEntry(const std::string& blockName) override {
        state_.AddBlock(blockName);
        Notify(&ILoggerEventSink::BlockEntered);
    }

    // An unbalanced exit never leaves the root block: everything logged afterwards would be
    // lost for the rest of the session.
    void LogExit() override {
        if (state_.Blocks().size() > 1) LeaveTopBlock();
    }

    void LogContextItem(const std::string& name, const std::string& value) override {
        if (!state_.IsValid()) return;
        state_.Last().Context.push_back(TLogBlockContextItem{name, value});
        Notify(&ILoggerEventSink::ContextItemLogged);
    }

    void LogMessage(TLogMessageKind kind, const std::string& text, const std::string& callStack,
                    const std::string& details) override {
        if (!state_.IsValid()) return;
        state_.Last().Messages.push_back(TLogMessage{kind, text, details, callStack});
        Notify(&ILoggerEventSink::MessageLogged);
    }

    void Advise(const ILoggerEventSinkPtr& sink) override {
        if (!sink) return;
        if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
    }

    void UnAdvise(const ILoggerEventSinkPtr& sink) override {
        sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    }

    const TLogState& State() const override { return state_; }

  private:
    void LeaveTopBlock() {
        Notify(&ILoggerEventSink::BlockLeaving);
        state_.RemoveTopBlock();
    }

    // One pass over the sinks in subscription order. A sink that raises ends the pass: the
    // sinks after it miss this event, and the caller never sees the error.
    void Notify(void (ILoggerEventSink::*event)(const TLogState&)) {
        // A sink may subscribe or unsubscribe during the pass; walk a snapshot.
        std::vector<ILoggerEventSinkPtr> sinks = sinks_;
        try {
            for (const auto& sink : sinks) ((*sink).*event)(state_);
        } catch (...) {
        }
    }

    TLogState state_;
    std::vector<ILoggerEventSinkPtr> sinks_;
};

}  // namespace

std::string DefaultRootBlockName() {
    return AppConstants().Title + " application";
}

IStatefulLoggerPtr CreateStatefulLogger(const std::string& rootBlockName) {
    return std::make_shared<TStatefulLogger>(rootBlockName);
}
