/*
 * Holds a company's division, branch, department and team rows and shows, for a chosen level, one
 * row per distinct combination of the custom numbers of levels 1 up to it. The constructor copies
 * the source rows once into rows_ with a trailing FILTER column. Each SetLevel sorts them by the
 * key fields, marks the first row of each key group and rebuilds table_ filtered to the marked
 * rows. KeyFields, KeyValues and LocateByKeys all follow the current level.
 */
#include "payroll/DBDTTable.h"

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

const char kUnit[] = "DBDTTable";

struct TLevelColumns {
    const char* Name;
    const char* Number;
    const char* NameField;
    const char* PrintFlag;
};

const TLevelColumns kLevels[] = {
    {"Division", "CUSTOM_DIVISION_NUMBER", "DIVISION_NAME", "PRINT_DIVISION"},
    {"Branch", "CUSTOM_BRANCH_NUMBER", "BRANCH_NAME", "PRINT_BRANCH"},
    {"Department", "CUSTOM_DEPARTMENT_NUMBER", "DEPARTMENT_NAME", "PRINT_DEPARTMENT"},
    {"Team", "CUSTOM_TEAM_NUMBER", "TEAM_NAME", "PRINT_TEAM"},
};

// Division gives CO_DIVISION_NBR.
std::string InternalField(const TLevelColumns& level) {
    return "CO_" + UpperCase(level.Name) + "_NBR";
}

std::string TextOf(const TVariant& value) {
    return value.IsNull() ? std::string() : value.AsText();
}

}  // namespace

TDBDTTable::TDBDTTable(const TMemTable& customDbdt) {
    for (const TLevelColumns& level : kLevels) {
        fields_.emplace_back(InternalField(level), TFieldType::Integer);
        fields_.emplace_back(level.Number, TFieldType::String, 20);
        fields_.emplace_back(level.NameField, TFieldType::String, 40);
        fields_.emplace_back(level.PrintFlag, TFieldType::String, 1);
    }
    fields_.emplace_back("FILTER", TFieldType::Boolean);
    // Source column of each field but the trailing FILTER, found by name; -1 when customDbdt lacks
    // it, which becomes a null value below.
    std::vector<int> source;
    for (size_t i = 0; i + 1 < fields_.size(); ++i)
        source.push_back(customDbdt.FindField(fields_[i].Name));
    for (int row = 0; row < customDbdt.RowCount(); ++row) {
        std::vector<TVariant> values;
        for (int column : source)
            values.push_back(column < 0 ? TVariant() : customDbdt.Value(row, column));
        values.emplace_back(false);
        rows_.push_back(std::move(values));
    }
    // Level '0' builds table_ with every row filtered out, so Table() is usable right after
    // construction.
    SetLevel('0');
}

std::vector<std::string> TDBDTTable::KeyFields() const {
    std::vector<std::string> keys;
    // Level '2' gives CUSTOM_DIVISION_NUMBER and CUSTOM_BRANCH_NUMBER; '0' gives none.
    for (int i = 0; i < level_ - '0'; ++i) keys.push_back(kLevels[i].Number);
    return keys;
}

std::vector<std::string> TDBDTTable::VisibleColumns() const {
    std::vector<std::string> columns;
    for (int i = 0; i < level_ - '0'; ++i) {
        columns.push_back(kLevels[i].Number);
        columns.push_back(kLevels[i].NameField);
    }
    return columns;
}

std::string TDBDTTable::ColumnLabel(const std::string& column) {
    if (column == "FILTER") return "Filter";
    for (const TLevelColumns& level : kLevels) {
        if (column == InternalField(level)) return std::string(level.Name) + " internal code";
        if (column == level.Number) return std::string(level.Name) + " code";
        if (column == level.NameField) return std::string(level.Name) + " name";
        if (column == level.PrintFlag) return "Print " + LowerCase(level.Name);
    }
    return column;
}

void TDBDTTable::SetLevel(char level) {
    QZ_ASSERT(kUnit, level >= '0' && level <= '4');
    level_ = level;
    std::vector<int> keys;
    // Positions of the key fields in fields_; each is found, as every key name comes from kLevels.
    for (const std::string& field : KeyFields())
        keys.push_back(
            static_cast<int>(std::find_if(fields_.begin(), fields_.end(),
                                          [&](const TFieldDef& f) { return f.Name == field; }) -
                             fields_.begin()));
    std::vector<size_t> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Null keys sort as empty text; the sort is stable, so rows whose keys compare equal stay in
    // source order and the row shown for a group is the first of them in customDbdt.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (int key : keys) {
            int c = CompareText(TextOf(rows_[a][key]), TextOf(rows_[b][key]));
            if (c != 0) return c < 0;
        }
        return false;
    });
    const size_t filterColumn = fields_.size() - 1;
    // Replacing table_ destroys the old table, so a reference from an earlier Table() call must
    // not be used after SetLevel.
    table_ = std::make_unique<TMemTable>(fields_);
    std::string previous;
    bool first = true;
    for (size_t index : order) {
        std::vector<TVariant> values = rows_[index];
        std::vector<TVariant> key;
        for (int column : keys) key.push_back(TVariant(TextOf(values[column])));
        std::string keyText = MakeKey(key);
        // Equal keys are now adjacent, so only the first row of each group is marked: at level
        // '1', division numbers 10, 10, 20 give true, false, true and two rows show. Level '0'
        // marks none.
        values[filterColumn] = TVariant(level_ != '0' && (first || keyText != previous));
        previous = keyText;
        first = false;
        table_->AppendRow(std::move(values));
    }
    table_->SetFilter({{"FILTER", TVariant(true)}});
}

std::vector<std::string> TDBDTTable::KeyValues() const {
    std::vector<std::string> values;
    for (const std::string& field : KeyFields())
        values.push_back(TextOf(table_->FieldByName(field)));
    return values;
}

bool TDBDTTable::LocateByKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> fields = KeyFields();
    QZ_ASSERT(kUnit, keys.size() == fields.size());
    // At level '0' there is no key to find, so nothing is located.
    if (fields.empty()) return false;
    std::vector<TVariant> values(keys.begin(), keys.end());
    return table_->Locate(fields, values);
}
