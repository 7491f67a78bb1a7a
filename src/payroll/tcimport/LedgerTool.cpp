/*
 * Command-line front end over the import ledger. It parses the arguments into a ledger file, a
 * command and an optional batch or entry number, then opens the ledger and either prints one line
 * per entry or writes out the import file stored with one entry. Argument errors return 2 before
 * the ledger is opened. An EqzException from the ledger, a missing entry or a failed write to out
 * returns 1.
 */
#include "payroll/tcimport/LedgerTool.h"

#include <cstdint>
#include <optional>
#include <ostream>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "payroll/tcimport/ImportLedger.h"

namespace {

// Printed to out for --help and to err after every argument error.
const char kUsage[] =
    "Usage: velmora-tw-ledger [--file LEDGER] [list] [--batch N]\n"
    "       velmora-tw-ledger [--file LEDGER] show ID\n"
    "Lists the imports sent to payroll batches (oldest first), or prints the import file sent\n"
    "with one of them. LEDGER defaults to the import ledger beside the settings.\n";

// The counts are appended only for Imported, because SendTimeClockImport records every other
// outcome with zero accepted and zero rejected.
std::string Line(const TImportLedgerEntry& e) {
    std::string outcome = ImportOutcomeName(e.Outcome);
    if (e.Outcome == TImportOutcome::Imported)
        outcome += Format(" (%d accepted, %d rejected)", e.Accepted, e.Rejected);
    return Format(
        "#%d  %s  %s  %s  client %d company %d (%s) payroll %d batch %d  %d lines  %s  "
        "sha256 %s",
        e.Id, e.SentAt, e.Origin, e.Batch.Server, e.Batch.ClNbr, e.Batch.CoNbr, e.Company,
        e.Batch.PrNbr, e.Batch.PrBatchNbr, e.Lines, outcome, e.Sha256);
}

// Negative numbers are refused as well, so "--batch -3" ends with exit code 2.
bool ParseNumber(const std::string& text, int64_t& value) {
    return TryStrToInt64(text, value) && value >= 0;
}

}  // namespace

int RunLedgerTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file = TImportLedger::DefaultFileName();
    std::string command = "list";
    std::optional<int32_t> batch;
    std::optional<int64_t> id;
    // A later "--file", "--batch" or "show ID" replaces an earlier one. "list" changes nothing, so
    // "show 5 list" still shows entry 5.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        int64_t number = 0;
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        } else if (arg == "--file" && i + 1 < args.size()) {
            file = args[++i];
        } else if ((arg == "--batch" || arg == "show") && i + 1 < args.size()) {
            const std::string& value = args[++i];
            bool isBatch = arg == "--batch";
            // A batch number must fit the int32 that List takes, so "--batch 3000000000" is
            // refused. Entry ids keep the full int64 range.
            if (!ParseNumber(value, number) || (isBatch && number > INT32_MAX)) {
                err << "velmora-tw-ledger: " << arg << " needs "
                    << (isBatch ? "a batch" : "an entry") << " number, not \"" << value << "\"\n"
                    << kUsage;
                return 2;
            }
            if (isBatch) {
                batch = static_cast<int32_t>(number);
            } else {
                command = "show";
                id = number;
            }
        } else if (arg == "list") {
        } else {
            err << "velmora-tw-ledger: unexpected argument \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }
    try {
        TImportLedger ledger(file);
        if (command == "show") {
            // id is always set here, because only the show branch sets command to "show", and it
            // sets id at the same time.
            std::optional<std::string> text = ledger.FileOf(*id);
            if (!text) {
                err << "velmora-tw-ledger: no entry #" << *id << " in " << file << "\n";
                return 1;
            }
            out << *text;
        } else {
            std::vector<TImportLedgerEntry> entries = ledger.List(batch);
            if (entries.empty()) out << "No imports recorded in " << file << "\n";
            for (const TImportLedgerEntry& e : entries) out << Line(e) << "\n";
        }
        // Flushing and then testing the stream lets a closed pipe or a full disk end with exit
        // code 1 instead of 0.
        out.flush();
        if (!out) {
            err << "velmora-tw-ledger: cannot write the output\n";
            return 1;
        }
        return 0;
    } catch (const EqzException& e) {
        err << "velmora-tw-ledger: " << e.Message() << "\n";
        return 1;
    }
}
