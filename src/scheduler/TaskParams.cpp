#include "scheduler/TaskParams.h"

#include "common/Exceptions.h"
#include "common/SettingsINI.h"
#include "common/TextUtils.h"
#include "payroll/EEFilter.h"
#include "timeclock/export/EEExportOptions.h"
#include "timeclock/import/TCImportOptions.h"

namespace {

struct TRangedKey {
    const char* Kind;
    const char* Path;
    const char* Allowed;  // the texts allowed, separated by blanks
};

const TRangedKey kRangedKeys[] = {
    {"TCImport", "SwipeClockOptions\\EEFilter\\Kind", "0 1 2"},
    {"TCImport", "SwipeClockOptions\\RateImport", "0 1 2 3"},
    {"EEExport", "EEFilter\\DBDTFilter\\Level", "1 2 3 4"},
};

void CollectValues(IqzSettings& settings, const std::string& node,
                   std::vector<std::string>& paths) {
    std::string prefix = node.empty() ? "" : node + "\\";
    for (const std::string& name : settings.GetValueNames(node)) paths.push_back(prefix + name);
    for (const std::string& child : settings.GetChildNodes(node))
        CollectValues(settings, prefix + child, paths);
}

}  // namespace

std::vector<std::string> TaskParameterNames(const std::string& kind) {
    auto defaults = std::make_shared<TqzSettingsINI>("", "Params");
    if (kind == "TCImport") {
        // The labor mapping keys differ by the site's database type: both are valid.
        for (int type : {0, 1}) {
            TTCImportOptions options;
            options.LaborMapping.DatabaseType = type;
            SaveTCImportOptions(options, *defaults, "");
        }
    } else if (kind == "EEExport") {
        SaveEEFilter(TEEFilter{}, *defaults, "");
        SaveEEExportOptions(TEEExportOptions{}, *defaults, "");
    } else {
        throw EqzException(Format("Unknown task kind \"%s\"", kind));
    }
    std::vector<std::string> paths{"OverrideEmail"};
    CollectValues(*defaults, "", paths);
    return paths;
}

void CheckTaskParameter(const std::string& kind, const std::string& path,
                        const std::string& value) {
    for (const TRangedKey& key : kRangedKeys) {
        if (kind != key.Kind || !SameText(path, key.Path)) continue;
        std::string text = Trim(value);
        for (const std::string& allowed : SplitString(key.Allowed, ' '))
            if (text == allowed) return;
        int64_t number = 0;
        if (!TryStrToInt64(text, number))
            throw EqzException(
                Format("Error in task parameters: %s=%s is not a number", key.Path, value));
        throw EqzException(Format("Error in task parameters: %s=%s is out of range (allowed: %s)",
                                  key.Path, value, ReplaceAll(key.Allowed, " ", ", ")));
    }
}

void CheckTaskParameters(const std::string& kind, IqzSettings& params) {
    for (const TRangedKey& key : kRangedKeys) {
        if (kind != key.Kind) continue;
        TVariant value = params.GetValue(key.Path, TVariant());
        if (value.IsNull()) continue;
        CheckTaskParameter(kind, key.Path, value.AsText());
    }
}
