/*
 * Reads, writes, describes and logs the timeclock import options kept under a node's
 * SwipeClockOptions key, plus the consolidated-database flag of the company settings. Loading
 * starts from default options, reads each value with a default for when it is absent, and turns
 * out-of-range filter and rate choices into 0. Where the mappings live depends on the database
 * type: type 1 keeps them under Glue, type 0 under LaborMapping and Classic. The older per-prompt
 * numeric codes are read only when Classic holds no NumericMapping value. Saving writes to the
 * paths of the mapping's DatabaseType, so load and save must agree on that type.
 */
#include "timeclock/import/TCImportOptions.h"

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "payroll/tcimport/CSWriter.h"

namespace {

const char* const kUnit = "TCImportOptions";

// An empty node gives paths that start at SwipeClockOptions itself, with no leading separator; any
// other node is put in front of it.
std::string OptionsPrefix(const std::string& node) {
    return node.empty() ? "SwipeClockOptions\\" : node + "\\SwipeClockOptions\\";
}

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

// These are the value names of the mapping fields. Load and save use the same table, so the keys
// round-trip, and the order of the rows does not matter.
struct TMappingKey {
    std::string TSwipeClockLaborMapping::*Field;
    const char* Name;
};

const TMappingKey kMappingKeys[] = {
    {&TSwipeClockLaborMapping::DepartmentField, "DepartmentField"},
    {&TSwipeClockLaborMapping::JobField, "JobField"},
    {&TSwipeClockLaborMapping::ShiftField, "ShiftField"},
    {&TSwipeClockLaborMapping::DivisionField, "DivisionField"},
    {&TSwipeClockLaborMapping::BranchField, "BranchField"},
    {&TSwipeClockLaborMapping::RateCodeField, "RateCodeField"},
    {&TSwipeClockLaborMapping::WorkCompField, "WorkCompField"},
    {&TSwipeClockLaborMapping::TeamField, "TeamField"},
};

// A stored classic spec keeps only its first character, and only a known one.
std::string ClassicSpec(const std::string& stored) {
    // Examples: "Xyz" gives "X", "x" gives "" because the check is case-sensitive, and "Q" gives
    // "".
    if (stored.empty()) return {};
    char c = stored[0];
    return std::string("XYZDLS").find(c) == std::string::npos ? std::string() : std::string(1, c);
}

// A missing value reads as empty text before CSSplit, which splits what CSJoin writes when the
// options are saved.
TStringSet ReadCodes(IqzSettings& settings, const std::string& path) {
    TStringSet codes;
    for (const auto& code : CSSplit(settings.GetValue(path, std::string()).AsText()))
        codes.Add(code);
    return codes;
}

std::string JoinCodes(const TStringSet& codes, const char* separator) {
    return JoinStrings(codes.Items(), separator);
}

}  // namespace

void LoadTCImportOptions(IqzSettings& settings, const std::string& node, int databaseType,
                         TTCImportOptions& options) {
    QZ_ASSERT(kUnit, databaseType == 0 || databaseType == 1);
    const std::string p = OptionsPrefix(node);
    // Reset first, so nothing from the options passed in survives the load.
    options = TTCImportOptions();

    int64_t kind = settings.GetValue(p + "EEFilter\\Kind", 0).AsInteger();
    // A kind outside 0..2, such as 5, falls back to 0, which EEFilterToStr shows as no filter.
    options.EEFilter.Kind = kind < 0 || kind > 2 ? 0 : static_cast<int>(kind);
    options.EEFilter.BranchCodes = ReadCodes(settings, p + "EEFilter\\BranchCodes");
    options.EEFilter.DepartmentCodes = ReadCodes(settings, p + "EEFilter\\DepartmentCodes");

    options.Summarize = settings.GetValue(p + "Summarize", false).AsBoolean();
    int64_t rateImport = settings.GetValue(p + "RateImport", 0).AsInteger();
    // Kept to 0..3, the range that RateImportOptionText asserts; any other value becomes 0.
    options.RateImport = rateImport < 0 || rateImport > 3 ? 0 : static_cast<int>(rateImport);
    // The type comes from the caller, not from the settings. It decides which paths this load
    // reads and which paths the save writes.
    options.LaborMapping.DatabaseType = databaseType;

    if (databaseType == 1) {
        // TimeWorks Plus specs are taken whole, as stored.
        for (const auto& key : kMappingKeys)
            options.LaborMapping.*key.Field =
                settings.GetValue(p + "Glue\\LaborMapping\\" + key.Name, std::string()).AsText();
        options.NumericMapping =
            settings.GetValue(p + "Glue\\NumericMapping", std::string()).AsText();
    } else {
        // Classic specs keep one known letter each, through ClassicSpec.
        for (const auto& key : kMappingKeys)
            options.LaborMapping.*key.Field = ClassicSpec(
                settings.GetValue(p + "LaborMapping\\" + key.Name, std::string()).AsText());
        auto names = settings.GetValueNames(p + "Classic");
        // This checks whether the value exists, not whether it is empty, so a saved empty mapping
        // stays empty instead of falling back to the older keys. Names are compared without regard
        // to case.
        bool stored = std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return SameText(name, "NumericMapping");
        });
        if (stored) {
            options.NumericMapping =
                settings.GetValue(p + "Classic\\NumericMapping", std::string()).AsText();
        } else {
            // The mapping as an older version kept it: one code per prompt.
            std::vector<std::string> lines;
            // Example: IEdCode "E01", JEdCode empty and KEdCode "E03" give the lines "I=E01" and
            // "K=E03"; a prompt without a code is dropped.
            for (const char* prompt : {"I", "J", "K"}) {
                std::string code =
                    settings.GetValue(p + "NumericMapping\\" + prompt + "EdCode", std::string())
                        .AsText();
                if (!code.empty()) lines.push_back(std::string(prompt) + "=" + code);
            }
            // Joined into the same name=code line form as the stored mapping, so later parsing
            // needs no special case.
            options.NumericMapping = JoinStrings(lines, "\r\n");
        }
    }

    options.AllowImportToBatchesWithUserEarningLines =
        settings.GetValue(p + "AllowImportToBatchesWithUserEarningLines", false).AsBoolean();
    options.AutoImportJobCodes = settings.GetValue(p + "AutoImportJobCodes", false).AsBoolean();
}

void SaveTCImportOptions(const TTCImportOptions& options, IqzSettings& settings,
                         const std::string& node) {
    // Only the paths of this type are written. A classic save goes to Classic\NumericMapping, so
    // the next load takes that value and skips the older per-prompt keys, which this code leaves
    // in place.
    int databaseType = options.LaborMapping.DatabaseType;
    QZ_ASSERT(kUnit, databaseType == 0 || databaseType == 1);
    const std::string p = OptionsPrefix(node);
    settings.SetValue(p + "EEFilter\\Kind", options.EEFilter.Kind);
    // Code sets are stored joined by CSJoin, and ReadCodes splits them again on load.
    settings.SetValue(p + "EEFilter\\BranchCodes", CSJoin(options.EEFilter.BranchCodes.Items()));
    settings.SetValue(p + "EEFilter\\DepartmentCodes",
                      CSJoin(options.EEFilter.DepartmentCodes.Items()));
    settings.SetValue(p + "Summarize", options.Summarize);
    settings.SetValue(p + "RateImport", options.RateImport);
    const std::string mappingNode = databaseType == 1 ? "Glue\\LaborMapping\\" : "LaborMapping\\";
    settings.SetValue(p + (databaseType == 1 ? "Glue\\NumericMapping" : "Classic\\NumericMapping"),
                      options.NumericMapping);
    for (const auto& key : kMappingKeys)
        settings.SetValue(p + mappingNode + key.Name, options.LaborMapping.*key.Field);
    settings.SetValue(p + "AllowImportToBatchesWithUserEarningLines",
                      options.AllowImportToBatchesWithUserEarningLines);
    settings.SetValue(p + "AutoImportJobCodes", options.AutoImportJobCodes);
}

std::string EEFilterToStr(const TTCImportOptions& options) {
    // Kinds 1 and 2 list their codes comma-separated, such as "Branches: 01, 02"; any other kind
    // reads "No filter".
    switch (options.EEFilter.Kind) {
        case 1:
            return "Branches: " + JoinCodes(options.EEFilter.BranchCodes, ", ");
        case 2:
            return "Departments: " + JoinCodes(options.EEFilter.DepartmentCodes, ", ");
        default:
            return "No filter";
    }
}

std::string RateImportOptionText(int value, const std::string& timeClockName) {
    // Callers must pass 0..3, and the default branch serves 3.
    QZ_ASSERT(kUnit, value >= 0 && value <= 3);
    switch (value) {
        case 0:
            return Format("Use %s rates", timeClockName);
        case 1:
            return "Use Velmora D/B/D/T rate override";
        case 2:
            return "Use Velmora employee pay rates";
        default:
            return "Use Velmora E/D rate override";
    }
}

void LogRateImportOption(ICommonLogger& logger, int value, const std::string& timeClockName) {
    logger.LogContextItem("Rate Import", RateImportOptionText(value, timeClockName));
}

std::string DescribeRateImportOption(int value, const std::string& timeClockName) {
    return "Rate Import: " + RateImportOptionText(value, timeClockName);
}

std::string DescribeTCImportOptions(const TTCImportOptions& options) {
    std::string text = std::string("Summarize: ") + BoolText(options.Summarize) + "\r\n";
    text += DescribeRateImportOption(options.RateImport) + "\r\n";
    // The description shows the filter line only for a set filter and the mapping sections only
    // when they are not empty. The log lists every item.
    if (options.EEFilter.Kind != 0) text += "Employee filter: " + EEFilterToStr(options) + "\r\n";
    text += DescribeLaborMapping(options.LaborMapping);
    text += DescribeNumericMapping(options.NumericMapping);
    text += std::string("Allow import to batches that already have checks with earnings: ") +
            BoolText(options.AllowImportToBatchesWithUserEarningLines) + "\r\n";
    text += std::string("Auto import job codes: ") + BoolText(options.AutoImportJobCodes) + "\r\n";
    return text;
}

void LogTCImportOptions(ICommonLogger& logger, const TTCImportOptions& options) {
    logger.LogContextItem("Summarize", BoolText(options.Summarize));
    LogRateImportOption(logger, options.RateImport);
    logger.LogContextItem("Employee filter", EEFilterToStr(options));
    LogLaborMapping(logger, options.LaborMapping);
    LogNumericMapping(logger, options.NumericMapping);
    logger.LogContextItem("Allow import to batches that already have checks with earnings",
                          BoolText(options.AllowImportToBatchesWithUserEarningLines));
    logger.LogContextItem("Auto import job codes", BoolText(options.AutoImportJobCodes));
}

TExtAppSettings LoadExtAppSettings(IqzSettings& settings, const std::string& node) {
    // Unlike the import options, this flag sits outside SwipeClockOptions, directly under the
    // node.
    std::string p = node.empty() ? "" : node + "\\";
    TExtAppSettings value;
    value.ConsolidatedDatabase =
        settings.GetValue(p + "SwipeClockCompanySettings\\ConsolidatedDatabase", false).AsBoolean();
    return value;
}

void SaveExtAppSettings(const TExtAppSettings& value, IqzSettings& settings,
                        const std::string& node) {
    std::string p = node.empty() ? "" : node + "\\";
    settings.SetValue(p + "SwipeClockCompanySettings\\ConsolidatedDatabase",
                      value.ConsolidatedDatabase);
}

void LogExtAppSettings(ICommonLogger& logger, const TExtAppSettings& value) {
    logger.LogContextItem("Consolidated database", BoolText(value.ConsolidatedDatabase));
}
