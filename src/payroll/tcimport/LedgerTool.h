#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// velmora-tw-ledger: what was sent to which payroll batch, and when.
//   velmora-tw-ledger [--file LEDGER] [list] [--batch N]   the entries, oldest first
//   velmora-tw-ledger [--file LEDGER] show ID              the import file sent with entry ID
// Returns the exit code: 0 done, 1 error, 2 bad arguments.
int RunLedgerTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
