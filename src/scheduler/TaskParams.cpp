/*
 * Lists the parameters each task kind reads and checks values against their rules. BuildTable
 * lists each known kind, path and rule, and TaskParameterTable builds that table once, on first
 * use. Find looks a path up ignoring case; a table path ending in a backslash and a star stands
 * for any value below that node. The check functions use the table three ways. One checks a single
 * value. Another walks a whole parameter store into findings. The last raises on the store's first
 * error.
 */
#include "scheduler/TaskParams.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

constexpr TValueRule kText{};
constexpr TValueRule kYesNo{TValueType::YesNo};

// allowed is passed as one string of permitted values, such as "0 1 2".
constexpr TValueRule Choice(const char* allowed) {
    return {TValueType::Choice, 0, 0, allowed};
}

const char* const kImport = "TCImport";
const char* const kExport = "EEExport";

// Paths separate settings nodes with backslashes and are compared ignoring case. Because Find
// returns the first match, an entry listed twice for one kind would shadow the later copy.
std::vector<TTaskParameter> BuildTable() {
    std::vector<TTaskParameter> table = {
        {kImport, "OverrideEmail", kText},
        {kImport, "SwipeClockOptions\\EEFilter\\Kind", Choice("0 1 2")},
        {kImport, "SwipeClockOptions\\EEFilter\\BranchCodes", kText},
        {kImport, "SwipeClockOptions\\EEFilter\\DepartmentCodes", kText},
        {kImport, "SwipeClockOptions\\Summarize", kYesNo},
        {kImport, "SwipeClockOptions\\RateImport", Choice("0 1 2 3")},
        {kImport, "SwipeClockOptions\\Classic\\NumericMapping", kText},
        {kImport, "SwipeClockOptions\\Glue\\NumericMapping", kText},
        // As an older version kept the numeric mapping: one code per prompt.
        {kImport, "SwipeClockOptions\\NumericMapping\\IEdCode", kText},
        {kImport, "SwipeClockOptions\\NumericMapping\\JEdCode", kText},
        {kImport, "SwipeClockOptions\\NumericMapping\\KEdCode", kText},
        {kImport, "SwipeClockOptions\\AllowImportToBatchesWithUserEarningLines", kYesNo},
        {kImport, "SwipeClockOptions\\AutoImportJobCodes", kYesNo},
        {kExport, "OverrideEmail", kText},
        {kExport, "EEFilter\\EEStatus\\CodesFilter\\Use", kYesNo},
        {kExport, "EEFilter\\EEStatus\\CodesFilter\\Codes", kText},
        {kExport, "EEFilter\\EEPositionStatus\\CodesFilter\\Use", kYesNo},
        {kExport, "EEFilter\\EEPositionStatus\\CodesFilter\\Codes", kText},
        {kExport, "EEFilter\\EESalaryFilter\\Use", kYesNo},
        {kExport, "EEFilter\\EESalaryFilter\\Salaried", kYesNo},
        {kExport, "EEFilter\\DBDTFilter\\Use", kYesNo},
        {kExport, "EEFilter\\DBDTFilter\\Level", Choice("1 2 3 4")},
        {kExport, "EEFilter\\DBDTFilter\\DBDTCodes\\*", kText},
        // Before the four clearing switches there was one.
        {kExport, "EEExportOptions\\AllowClearing", kYesNo},
    };
    // The labor mapping keys differ by the site's database type: both are read.
    for (const char* field : {"DepartmentField", "JobField", "ShiftField", "DivisionField",
                              "BranchField", "RateCodeField", "WorkCompField", "TeamField"}) {
        // Each field gives two entries, one under LaborMapping and one under Glue\LaborMapping,
        // which makes 16 entries for the eight fields.
        table.push_back({kImport, std::string("SwipeClockOptions\\LaborMapping\\") + field, kText});
        table.push_back(
            {kImport, std::string("SwipeClockOptions\\Glue\\LaborMapping\\") + field, kText});
    }
    // Eleven yes/no options of the export kind are appended after the literal entries, bringing
    // the table to 51 entries.
    for (const char* option :
         {"EEExportOptions\\ExportSSN", "EEExportOptions\\ExportRates",
          "EEExportOptions\\ExportBranch", "EEExportOptions\\ExportDepartment",
          "EEExportOptions\\UseEeCode", "EEExportOptions\\UseEeAddInfo",
          "EEExportOptions\\UseTimeClockNumber", "EEExportOptions\\AllowClearingOfCardNumber1",
          "EEExportOptions\\AllowClearingOfSupervisor",
          "EEExportOptions\\AllowClearingOfWebPassword",
          "EEExportOptions\\AllowClearingOfWebLogin"})
        table.push_back({kExport, option, kYesNo});
    return table;
}

bool IsNodePattern(const std::string& path) {
    // A pattern is a path ending in a backslash and a star, like EEFilter\DBDTFilter\DBDTCodes\*.
    return path.size() >= 2 && path.compare(path.size() - 2, 2, "\\*") == 0;
}

bool Matches(const TTaskParameter& entry, const std::string& kind, const std::string& path) {
    if (kind != entry.Kind) return false;
    if (IsNodePattern(entry.Path)) {
        // Only the star is dropped, so the node keeps its trailing backslash and the path must go
        // at least one character beyond it. EEFilter\DBDTFilter\DBDTCodes\A matches the pattern;
        // EEFilter\DBDTFilter\DBDTCodes alone does not.
        std::string node = entry.Path.substr(0, entry.Path.size() - 1);
        return path.size() > node.size() && SameText(path.substr(0, node.size()), node);
    }
    return SameText(path, entry.Path);
}

const TTaskParameter* Find(const std::string& kind, const std::string& path) {
    // Each lookup is a linear scan of the 51 entries, and the first match wins.
    for (const TTaskParameter& entry : TaskParameterTable())
        if (Matches(entry, kind, path)) return &entry;
    return nullptr;
}

void CheckKind(const std::string& kind) {
    // Only the two kind names are accepted, and they are compared exactly, not ignoring case.
    if (kind != kImport && kind != kExport)
        throw EqzException(Format("Unknown task kind \"%s\"", kind));
}

void CollectValues(IqzSettings& settings, const std::string& node,
                   std::vector<std::string>& paths) {
    // The root node has an empty name, so top-level values get no leading backslash.
    std::string prefix = node.empty() ? "" : node + "\\";
    for (const std::string& name : settings.GetValueNames(node)) paths.push_back(prefix + name);
    // Recursing into every child turns each value, at any depth, into its full path from the root.
    for (const std::string& child : settings.GetChildNodes(node))
        CollectValues(settings, prefix + child, paths);
}

std::string ParameterError(const std::string& path, const std::string& value,
                           const std::string& problem) {
    return Format("Error in task parameters: %s=%s %s", path, value, problem);
}

}  // namespace

const std::vector<TTaskParameter>& TaskParameterTable() {
    // The table is built once, on the first call; C++ makes the initialization of a local static
    // thread-safe.
    static const std::vector<TTaskParameter> table = BuildTable();
    return table;
}

std::vector<std::string> TaskParameterNames(const std::string& kind) {
    CheckKind(kind);
    std::vector<std::string> paths;
    for (const TTaskParameter& entry : TaskParameterTable())
        if (kind == entry.Kind && !IsNodePattern(entry.Path)) paths.push_back(entry.Path);
    return paths;
}

bool IsTaskParameter(const std::string& kind, const std::string& path) {
    CheckKind(kind);
    // An unknown kind raises here, while CheckTaskParameter does not check the kind at all.
    return Find(kind, path) != nullptr;
}

void CheckTaskParameter(const std::string& kind, const std::string& path,
                        const std::string& value) {
    const TTaskParameter* entry = Find(kind, path);
    // Unknown paths pass silently here. Only CheckTaskParameterStore reports them, and even there
    // as findings that are not errors.
    if (entry == nullptr) return;
    std::string problem = ValueProblem(entry->Rule, value);
    if (!problem.empty()) throw EqzException(ParameterError(path, value, problem));
}

std::vector<TValueFinding> CheckTaskParameterStore(const std::string& kind, IqzSettings& params) {
    std::vector<TValueFinding> findings;
    // Unlike the other entry points, an unknown kind here gives an empty list instead of raising.
    if (kind != kImport && kind != kExport) return findings;  // the run says the kind is unknown
    std::vector<std::string> paths;
    CollectValues(params, "", paths);
    for (const std::string& path : paths) {
        const TTaskParameter* entry = Find(kind, path);
        if (entry == nullptr) {
            findings.push_back(
                {false, Format("Task parameter %s is unknown to a task of kind %s and is not read",
                               path, kind)});
            continue;
        }
        // A value that cannot be read comes back as empty text and is checked against the rule
        // like any other.
        std::string value = params.GetValue(path, TVariant(std::string())).AsText();
        std::string problem = ValueProblem(entry->Rule, value);
        // Bad values become error findings (first field true), while the unknown paths above do
        // not.
        if (!problem.empty()) findings.push_back({true, ParameterError(path, value, problem)});
    }
    return findings;
}

void CheckTaskParameters(const std::string& kind, IqzSettings& params) {
    // Raises with the first error in the order the store was walked; findings that are not errors
    // are ignored.
    for (const TValueFinding& finding : CheckTaskParameterStore(kind, params))
        if (finding.Error) throw EqzException(finding.Text);
}
