#pragma once

#include <string>
#include <vector>

#include "common/Settings.h"
#include "common/ValueRules.h"

// What a task kind keeps in its Params store: one table of every value path a kind reads,
// with its type and range, for the commands that write single values and for checking values
// edited by hand (a hand-edited task.ini would otherwise read as the default and, for example,
// turn a filter off).

struct TTaskParameter {
    const char* Kind;  // "TCImport" or "EEExport"
    // The value path; one ending in "\*" stands for every value below that node.
    std::string Path;
    TValueRule Rule;
};

// The table, kind by kind.
const std::vector<TTaskParameter>& TaskParameterTable();

// The value paths a task of the kind may hold (without the "\*" entries), compared ignoring
// case. Raises for an unknown kind.
std::vector<std::string> TaskParameterNames(const std::string& kind);
// Whether the kind reads a value at path.
bool IsTaskParameter(const std::string& kind, const std::string& path);

// Raises EqzException "Error in task parameters: PATH=VALUE is ..." naming the key and the
// value when the value does not fit the table. Paths not in the table are not checked here.
void CheckTaskParameter(const std::string& kind, const std::string& path, const std::string& value);
// Every value present in the store: an error for each that does not fit, a warning naming
// each key the kind does not read. Nothing for an unknown kind.
std::vector<TValueFinding> CheckTaskParameterStore(const std::string& kind, IqzSettings& params);
// The same, raising the first error (warnings are not raised).
void CheckTaskParameters(const std::string& kind, IqzSettings& params);
