/*
 * Keeps two code tables, termination codes and position statuses, each as one string of
 * Name-tab-Code pairs split by carriage returns, starting from built-in defaults. InitComboChoices
 * can replace both from the rows a query file in the connection's query directory returns. The
 * setters and ResetComboChoices change them directly, and GetVelNameByCode turns a code back into
 * its name by scanning such a string.
 */
#include <filesystem>

#include "common/PathHelpers.h"
#include "common/TextUtils.h"
#include "payroll/VelAPIConnection.h"

namespace {

const char kTerminationCodes[] =
    "Active\tA\rInvoluntary Layoff\tI\rInvoluntary Termination Due to Misconduct\tC\r"
    "Termination Due to Layoff\tL\rRelease Without Prejudice\tF\rVoluntary Resignation\tR\r"
    "Termination Due to Retirement\tE\rTermination Due to Transfer\tT\rMilitary Leave\tY\r"
    "Leave of Absence\tV\rSeasonal\tS\rTermination Due to "
    "Death\tD\rSuspended\tP\rTerminated\tM\rFMLA\tZ";
const char kPositionStatuses[] =
    "N/A\tN\rFull Time\tF\rFull Time Temp\tU\rPart Time\tP\rPart Time temp\tA\rHalf Time\tH\r"
    "Seasonal\tS\rStudent\tT\r1099\t1";

// Each table is one shared string, made from its default on first use.
std::string& TerminationTable() {
    static std::string table = kTerminationCodes;
    return table;
}
std::string& PositionTable() {
    static std::string table = kPositionStatuses;
    return table;
}

std::string GetComboChoices(TMemTable& table, const std::string& tableName,
                            const std::string& fieldName) {
    std::string result;
    // Only rows whose TABLE_NAME and FIELD_NAME match are joined; the filter is cleared
    // afterwards, so the second call starts from an unfiltered table.
    table.SetFilter({{"TABLE_NAME", TVariant(tableName)}, {"FIELD_NAME", TVariant(fieldName)}});
    for (int row = 0; row < table.RowCount(); ++row) {
        if (row > 0) result += '\r';
        result += table.Value(row, "NAME").AsText() + "\t" + table.Value(row, "CODE").AsText();
    }
    table.ClearFilter();
    return result;
}

}  // namespace

std::string TerminationCodeChoices() {
    return TerminationTable();
}
std::string PositionStatusChoices() {
    return PositionTable();
}
void SetTerminationCodeChoices(const std::string& table) {
    TerminationTable() = table;
}
void SetPositionStatusChoices(const std::string& table) {
    PositionTable() = table;
}
void ResetComboChoices() {
    TerminationTable() = kTerminationCodes;
    PositionTable() = kPositionStatuses;
}

void InitComboChoices(IVelAPIConnection& connection) {
    std::string file =
        NormalizePath(connection.Environment().QueryDirectory) + "V_FIELD_CONSTANTS.rwq";
    // No query directory or no query file: the current tables are kept as they are.
    if (connection.Environment().QueryDirectory.empty() || !std::filesystem::exists(file)) return;
    TDataSetPtr table = connection.RunQuery(file);
    // A query that gives no table empties both tables rather than keeping the defaults.
    if (!table) {
        SetTerminationCodeChoices("");
        SetPositionStatusChoices("");
        return;
    }
    SetTerminationCodeChoices(GetComboChoices(*table, "EE", "CURRENT_TERMINATION_CODE"));
    SetPositionStatusChoices(GetComboChoices(*table, "EE", "POSITION_STATUS"));
}

std::string GetVelNameByCode(const std::string& code, const std::string& codeTable) {
    for (const std::string& line : SplitString(codeTable, '\r')) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos && line.substr(tab + 1) == code) return line.substr(0, tab);
    }
    return "???";
}
