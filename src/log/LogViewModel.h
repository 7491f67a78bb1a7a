#pragma once

#include <memory>
#include <string>

#include "log/LogState.h"

// What the log view shows for a message, apart from the widgets that show it.

// What the view keeps for one listed message: the block names and context items, and of the
// messages only the last one of the top block. A copy of every earlier message per listed
// message would grow with the square of a block's length.
std::unique_ptr<TLogState> CloneForLogView(const TLogState& state);

// The list image: 0 for exceptions and errors, 1 for warnings, 2 for events; -1 for debug
// messages, which are not listed.
int LogViewImageIndex(TLogMessageKind kind);

// The "Details" memo: the message text, an empty line and the details.
std::string DetailsMemoText(const TLogMessage& message);

// The "Context" memo: each block from the root up as "name:" and its items as
// "  name: value"; from the first block with items on, each further block follows an empty line.
std::string ContextMemoText(const TLogState& state);

// The "Employee #" column: the "Employee Code" context item, empty when absent, "?" when its
// values conflict. It logs nothing: it runs inside a notification of the logger.
std::string EmployeeColumnText(const TLogState& state);

// The "Message" column: the message prefixed by its "Component" and ": ".
std::string MessageColumnText(const TLogState& state);
