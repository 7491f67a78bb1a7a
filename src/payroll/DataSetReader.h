#pragma once

#include <optional>
#include <string_view>

#include "payroll/MemTable.h"

// Reads an XML-RPC answer in the DATASET format straight into a table, one row at a time: the
// rows never exist as XML-RPC values all at once, so a large answer costs little more than its
// text and its table. Gives the table (null when the answer holds no table, as
// StructToDataSet); nullopt for anything else (a fault, a malformed or unusual document), which
// the caller then reads the ordinary way to get the same result or error as before.
std::optional<std::unique_ptr<TMemTable>> ReadDataSetAnswer(std::string_view document);
