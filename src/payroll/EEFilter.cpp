/*
 * Stores employee filters in an IqzSettings tree under a caller's prefix, tests employee rows
 * against them, and renders them for the log or as text. A TEEFilter combines two code-set filters
 * (termination code and position status), a salaried-or-hourly filter and a D/B/D/T filter.
 * LoadEEFilter and SaveEEFilter place each part under prefix\EEFilter with the same key names, so
 * a saved filter loads back. AcceptedByFilter applies the parts in turn, and the Log and Describe
 * functions turn codes into names through the current code tables.
 */
#include "payroll/EEFilter.h"

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "payroll/VelAPIConnection.h"

namespace {

const char kUnit[] = "EEFilter";

// Settings paths are backslash-separated; an empty prefix adds no leading separator, and "R" with
// "EEFilter" gives R\EEFilter.
std::string Join(const std::string& prefix, const std::string& rest) {
    return prefix.empty() ? rest : prefix + "\\" + rest;
}

std::string TextOf(const TVariant& value) {
    return value.IsNull() ? std::string() : value.AsText();
}

// A stored filter that does not make sense.
class EInvalidStoredFilter : public EqzException {
  public:
    EInvalidStoredFilter() : EqzException("Invalid stored D/B/D/T filter") {}
};

// The code list is kept as one comma-separated line, quoted as the import file quotes its
// values: trimmed, inner double quotes doubled, a CR LF pair turned into a blank, and quoted
// when empty or holding a blank, control character, double quote or comma.
std::string QuoteValue(const std::string& raw) {
    // For example, " a,b " is trimmed to a,b and, holding a comma, becomes "a,b" in quotes; say
    // "hi" becomes "say ""hi"""; an empty value becomes "" so it still counts as one value.
    std::string value = ReplaceAll(Trim(raw), "\r\n", " ");
    bool quote = value.empty();
    for (char c : value) {
        auto code = static_cast<unsigned char>(c);
        // Bytes 1 to 32 are the ASCII control characters and the blank.
        quote = quote || (code >= 1 && code <= 32) || c == '"' || c == ',';
    }
    return quote ? "\"" + ReplaceAll(value, "\"", "\"\"") + "\"" : value;
}

std::string JoinLine(const std::vector<std::string>& values) {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + QuoteValue(values[i]);
    return line;
}

std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> values;
    // An empty line is no codes at all, which is what JoinLine writes for an empty set; a line
    // holding only "" is one empty code.
    if (line.empty()) return values;
    std::string value;
    bool quoted = false;
    // The inverse of JoinLine: a comma splits only outside quotes, a doubled quote inside quotes
    // is one quote, and unquoted text is kept untrimmed; A,"B,C", gives A, then B,C, then an empty
    // last value.
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                value += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                value += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            values.push_back(value);
            value.clear();
        } else {
            value += c;
        }
    }
    values.push_back(value);
    return values;
}

}  // namespace

void TStringSet::Add(const std::string& text) {
    // Duplicates are ignored, so items_ keeps each text once, in the order first added.
    auto [position, added] = index_.insert(text);
    if (!added) return;
    try {
        items_.push_back(text);
    } catch (...) {
        index_.erase(position);  // keep the index and the list alike
        throw;
    }
}

bool TStringSet::Contains(const std::string& text) const {
    return index_.count(text) != 0;
}

std::string DBDTLevelName(char level) {
    switch (level) {
        case '1':
            return "Division";
        case '2':
            return "Branch";
        case '3':
            return "Department";
        case '4':
            return "Team";
    }
    // Any other level, '0' included, is an assertion failure.
    throw EAssertionFailed(kUnit, Format("D/B/D/T level '%c' is valid", level), __LINE__);
}

TCodesFilter LoadCodesFilter(IqzSettings& settings, const std::string& prefix) {
    TCodesFilter filter;
    filter.Use = settings.GetValue(Join(prefix, "CodesFilter\\Use"), TVariant(false)).AsBoolean();
    // Codes come back in saved order; a repeated code is kept once.
    for (const std::string& code :
         SplitLine(settings.GetValue(Join(prefix, "CodesFilter\\Codes"), TVariant("")).AsText()))
        filter.Codes.Add(code);
    return filter;
}

void SaveCodesFilter(const TCodesFilter& filter, IqzSettings& settings, const std::string& prefix) {
    settings.SetAsBoolean(Join(prefix, "CodesFilter\\Use"), filter.Use);
    settings.SetAsString(Join(prefix, "CodesFilter\\Codes"), JoinLine(filter.Codes.Items()));
}

TEESalaryFilter LoadEESalaryFilter(IqzSettings& settings, const std::string& prefix) {
    TEESalaryFilter filter;
    filter.Use =
        settings.GetValue(Join(prefix, "EESalaryFilter\\Use"), TVariant(false)).AsBoolean();
    filter.Salaried =
        settings.GetValue(Join(prefix, "EESalaryFilter\\Salaried"), TVariant(false)).AsBoolean();
    return filter;
}

void SaveEESalaryFilter(const TEESalaryFilter& filter, IqzSettings& settings,
                        const std::string& prefix) {
    settings.SetAsBoolean(Join(prefix, "EESalaryFilter\\Use"), filter.Use);
    settings.SetAsBoolean(Join(prefix, "EESalaryFilter\\Salaried"), filter.Salaried);
}

TDBDTFilter LoadDBDTFilter(IqzSettings& settings, const std::string& prefix) {
    const std::string base = Join(prefix, "DBDTFilter");
    TDBDTFilter filter;
    try {
        filter.Use = settings.GetValue(base + "\\Use", TVariant(false)).AsBoolean();
        std::string level = settings.GetValue(base + "\\Level", TVariant("")).AsText();
        // A missing or bad level discards the whole stored filter, even when Use is false; every
        // EInvalidStoredFilter below ends in the default TDBDTFilter.
        if (level.size() != 1 || level[0] < '1' || level[0] > '4') throw EInvalidStoredFilter();
        filter.Level = level[0];
        // Only the number of child nodes is used: items are read as 0000, 0001 and so on up to it,
        // whatever the children are named.
        const size_t count = settings.GetChildNodes(base + "\\DBDTCodes").size();
        const int codes = filter.Level - '0';
        for (size_t i = 0; i < count; ++i) {
            const std::string node = base + "\\DBDTCodes\\" + Format("%.4d", static_cast<int>(i));
            std::vector<std::string> names = settings.GetValueNames(node);
            // Each item must hold exactly one value per level, named 0 up to level-1; at level
            // '3', node 0002 needs values 0, 1 and 2.
            if (static_cast<int>(names.size()) != codes) throw EInvalidStoredFilter();
            TStringArray item;
            for (int k = 0; k < codes; ++k) {
                if (std::find(names.begin(), names.end(), std::to_string(k)) == names.end())
                    throw EInvalidStoredFilter();
                item.push_back(
                    settings.GetValue(node + "\\" + std::to_string(k), TVariant("")).AsText());
            }
            filter.Items.push_back(item);
        }
    } catch (const EInvalidStoredFilter&) {
        return TDBDTFilter{};
    }
    return filter;
}

void SaveDBDTFilter(const TDBDTFilter& filter, IqzSettings& settings, const std::string& prefix) {
    const std::string base = Join(prefix, "DBDTFilter");
    settings.SetAsBoolean(base + "\\Use", filter.Use);
    settings.SetAsString(base + "\\Level", std::string(1, filter.Level));
    // Old items are deleted first: Load counts child nodes, so leftover items of a longer earlier
    // list would be read back.
    settings.DeleteNode(base + "\\DBDTCodes");
    // Item 12, code 1 is written to DBDTCodes\0012\1, the names Load expects.
    for (size_t i = 0; i < filter.Items.size(); ++i)
        for (size_t k = 0; k < filter.Items[i].size(); ++k)
            settings.SetAsString(base + "\\DBDTCodes\\" +
                                     Format("%.4d\\%d", static_cast<int>(i), static_cast<int>(k)),
                                 filter.Items[i][k]);
}

TEEFilter LoadEEFilter(IqzSettings& settings, const std::string& prefix) {
    const std::string base = Join(prefix, "EEFilter");
    TEEFilter filter;
    // The keys end up as prefix\EEFilter\EEStatus\CodesFilter\Use and so on; the salary and
    // D/B/D/T parts sit directly under prefix\EEFilter.
    filter.EEStatus = LoadCodesFilter(settings, base + "\\EEStatus");
    filter.EEPositionStatus = LoadCodesFilter(settings, base + "\\EEPositionStatus");
    filter.EESalary = LoadEESalaryFilter(settings, base);
    filter.DBDT = LoadDBDTFilter(settings, base);
    return filter;
}

void SaveEEFilter(const TEEFilter& filter, IqzSettings& settings, const std::string& prefix) {
    const std::string base = Join(prefix, "EEFilter");
    SaveCodesFilter(filter.EEStatus, settings, base + "\\EEStatus");
    SaveCodesFilter(filter.EEPositionStatus, settings, base + "\\EEPositionStatus");
    SaveEESalaryFilter(filter.EESalary, settings, base);
    SaveDBDTFilter(filter.DBDT, settings, base);
}

bool AcceptedByDBDTFilter(const TMemTable& employee, const TDBDTFilter& filter) {
    // An unused filter accepts everyone.
    if (!filter.Use) return true;
    QZ_ASSERT(kUnit, filter.Level >= '1' && filter.Level <= '4');
    const size_t level = filter.Level - '0';
    // Null numbers compare as empty text.
    const std::string codes[] = {TextOf(employee.FieldByName("CUSTOM_DIVISION_NUMBER")),
                                 TextOf(employee.FieldByName("CUSTOM_BRANCH_NUMBER")),
                                 TextOf(employee.FieldByName("CUSTOM_DEPARTMENT_NUMBER")),
                                 TextOf(employee.FieldByName("CUSTOM_TEAM_NUMBER"))};
    for (const TStringArray& item : filter.Items) {
        QZ_ASSERT(kUnit, item.size() == level);
        bool match = true;
        // An empty code in an item matches any value: at level '2', an item of 10 and an empty
        // code accepts an employee in division 10 whatever the branch.
        for (size_t k = 0; k < level && match; ++k) match = item[k].empty() || item[k] == codes[k];
        if (match) return true;
    }
    // No item matched, which includes a used filter with no items.
    return false;
}

bool AcceptedByFilter(ICommonLogger& logger, const TMemTable& employee, const TEEFilter& filter) {
    bool accepted;
    // The code-set filters can only reject; when they pass, the salary filter, if used, and the
    // D/B/D/T filter must both accept.
    if (filter.EEStatus.Use &&
        !filter.EEStatus.Codes.Contains(TextOf(employee.FieldByName("CURRENT_TERMINATION_CODE"))))
        accepted = false;
    else if (filter.EEPositionStatus.Use && !filter.EEPositionStatus.Codes.Contains(
                                                TextOf(employee.FieldByName("POSITION_STATUS"))))
        accepted = false;
    else if (filter.EESalary.Use) {
        const TVariant& salary = employee.FieldByName("SALARY_AMOUNT");
        // Salaried means a non-null salary amount above zero; a null or zero amount counts as
        // hourly.
        bool salaried = !salary.IsNull() && salary.AsFloat() > 0;
        accepted =
            salaried == filter.EESalary.Salaried && AcceptedByDBDTFilter(employee, filter.DBDT);
    } else
        accepted = AcceptedByDBDTFilter(employee, filter.DBDT);
    // Every decision is logged at debug level with the employee's custom number.
    logger.LogDebugFmt("%s accepted by filter: %s",
                       TextOf(employee.FieldByName("CUSTOM_EMPLOYEE_NUMBER")),
                       accepted ? "True" : "False");
    return accepted;
}

std::vector<std::string> StrSetOfCodesToNames(const TStringSet& codes,
                                              const std::string& codeTable) {
    std::vector<std::string> names;
    for (const std::string& code : codes.Items())
        names.push_back(GetVelNameByCode(code, codeTable));
    return names;
}

void LogCodesFilter(ICommonLogger& logger, const TCodesFilter& filter, const std::string& caption,
                    const std::string& codeTable) {
    if (filter.Use)
        logger.LogContextItem(Format("%s filter - codes", caption),
                              JoinStrings(StrSetOfCodesToNames(filter.Codes, codeTable), "; "));
}

std::string DescribeCodesFilter(const TCodesFilter& filter, const std::string& caption,
                                const std::string& codeTable) {
    // Each Describe part is empty for an unused filter and otherwise ends with CR LF, so
    // DescribeEEFilter can join them directly.
    if (!filter.Use) return {};
    return Format("%s filter: %s", caption,
                  JoinStrings(StrSetOfCodesToNames(filter.Codes, codeTable), "; ")) +
           "\r\n";
}

void LogEESalaryFilter(ICommonLogger& logger, const TEESalaryFilter& filter) {
    if (filter.Use)
        logger.LogContextItem("Salary filter - salaried?", filter.Salaried ? "True" : "False");
}

std::string DescribeEESalaryFilter(const TEESalaryFilter& filter) {
    if (!filter.Use) return {};
    return std::string("Salary filter: ") + (filter.Salaried ? "salaried" : "hourly") + "\r\n";
}

void LogDBDTFilter(ICommonLogger& logger, const TDBDTFilter& filter) {
    if (!filter.Use) return;
    // DBDTLevelName throws on a level outside '1' to '4', so a used filter must carry a valid
    // level.
    logger.LogContextItem("D/B/D/T filter - level", DBDTLevelName(filter.Level));
    for (size_t i = 0; i < filter.Items.size(); ++i)
        logger.LogContextItem(Format("D/B/D/T filter - item %d", static_cast<int>(i)),
                              JoinStrings(filter.Items[i], "; "));
}

std::string DescribeDBDTFilter(const TDBDTFilter& filter) {
    if (!filter.Use) return {};
    std::string text =
        "D/B/D/T filter: \r\nLevel: " + DBDTLevelName(filter.Level) + "\r\nCodes:\r\n";
    for (const TStringArray& item : filter.Items) text += JoinStrings(item, "; ") + "\r\n";
    return text;
}

void LogEEFilter(ICommonLogger& logger, const TEEFilter& filter) {
    // The names come from whatever code tables are current, so after InitComboChoices they follow
    // the query's rows.
    LogCodesFilter(logger, filter.EEStatus, "Employee status", TerminationCodeChoices());
    LogCodesFilter(logger, filter.EEPositionStatus, "Employee position status",
                   PositionStatusChoices());
    LogEESalaryFilter(logger, filter.EESalary);
    LogDBDTFilter(logger, filter.DBDT);
}

std::string DescribeEEFilter(const TEEFilter& filter) {
    return DescribeCodesFilter(filter.EEStatus, "Employee status", TerminationCodeChoices()) +
           DescribeCodesFilter(filter.EEPositionStatus, "Employee position status",
                               PositionStatusChoices()) +
           DescribeEESalaryFilter(filter.EESalary) + DescribeDBDTFilter(filter.DBDT);
}
