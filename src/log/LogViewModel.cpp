/*
 * Derives what the log view shows per message from a logger state. It produces a trimmed copy of
 * the state to keep, the texts of the details and context memos, and the employee and message
 * columns, which come from context item lookups.
 */
#include "log/LogViewModel.h"

#include "common/Exceptions.h"
#include "log/LogText.h"

std::unique_ptr<TLogState> CloneForLogView(const TLogState& state) {
    auto view = std::make_unique<TLogState>();
    for (const TLogBlock& block : state.Blocks()) {
        view->AddBlock(block.Name);
        // The messages are left out here; only the top block's last one is added below.
        view->Last().Context = block.Context;
    }
    if (state.IsValid() && !state.Last().Messages.empty())
        view->Last().Messages.push_back(state.Last().Messages.back());
    return view;
}

int LogViewImageIndex(TLogMessageKind kind) {
    switch (kind) {
        case lmException:
        case lmError:
            return 0;
        case lmWarning:
            return 1;
        case lmEvent:
            return 2;
        default:
            return -1;
    }
}

std::string DetailsMemoText(const TLogMessage& message) {
    return message.Text + "\r\n\r\n" + message.Details;
}

std::string ContextMemoText(const TLogState& state) {
    std::string text;
    bool hadItems = false;
    for (const auto& block : state.Blocks()) {
        // hadItems changes only after a block is written. With an itemless root, then B with
        // items, then C, only C is preceded by an empty line.
        if (hadItems) text += "\r\n";
        text += block.Name + ":\r\n";
        for (const auto& item : block.Context)
            text += "  " + item.Name + ": " + FormatCtxVal(item.Value) + "\r\n";
        hadItems = hadItems || !block.Context.empty();
    }
    return text;
}

std::string EmployeeColumnText(const TLogState& state) {
    try {
        return ExtractUniqueContextItem(state, "Employee Code");
    } catch (const EAssertionFailed&) {
        return "?";
    }
}

std::string MessageColumnText(const TLogState& state) {
    return MakePrefixedMessage(state, "Component");
}
