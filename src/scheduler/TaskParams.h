#pragma once

#include <string>
#include <vector>

#include "common/Settings.h"

// What a task kind keeps in its Params store, for commands that write single values and for
// checking values edited by hand.

// The value paths a task of the kind may hold (those its options write, OverrideEmail),
// compared ignoring case. Raises for an unknown kind.
std::vector<std::string> TaskParameterNames(const std::string& kind);

// Raises EqzException naming the key and the value when a value the kind reads as a number
// from a fixed set is not one of them (a hand-edited task.ini would otherwise read as the
// default and, for example, turn a filter off).
void CheckTaskParameter(const std::string& kind, const std::string& path, const std::string& value);
// The same for every such value present in the store.
void CheckTaskParameters(const std::string& kind, IqzSettings& params);
