#include "log/LogViewModel.h"

#include "common/Exceptions.h"
#include "log/LogText.h"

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
