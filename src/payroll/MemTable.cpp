/*
 * Holds rows of typed values in a store that several TMemTable objects can share, each keeping its
 * own filter, master link and current row. Values are converted to their column's type when
 * appended, so equal values always produce equal index keys. Lookups by column values go through
 * hash indexes, each built on first use for a given set of columns and then updated on every
 * append. Each table computes its view, the ascending storage rows that meet its filter and its
 * master's current key, and caches it until the store's version or the table's own conditions
 * change. Moving the current row resets the linked detail tables, and each of those resets its own
 * details in turn.
 */
#include "payroll/MemTable.h"

#include <algorithm>
#include <map>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

// Columns is sorted ascending. Rows maps a key made by MakeKey to its storage rows, which are
// listed in ascending order because rows are only ever added at the end.
struct TMemTable::TIndex {
    std::vector<int> Columns;
    std::unordered_map<std::string, std::vector<size_t>> Rows;
};

struct TMemTable::TStore {
    std::vector<TFieldDef> Fields;
    std::unordered_map<std::string, int> FieldByUpperName;
    std::vector<std::vector<TVariant>> Rows;
    std::map<std::vector<int>, TIndex> Indexes;
    // Every table sharing this store compares its cached view against this number, so an append
    // made through one table refreshes the views of all of them.
    size_t Version = 0;  // changes with every append or clear
    // Keyed by storage row rather than view row, so filtering never moves an entry to a different
    // row.
    std::map<size_t, std::vector<TUnreadableValue>> Unreadable;  // by storage row

    // Builds the index for a column set the first time it is asked for, scanning every row once.
    // Store keeps all built indexes current after that, and Clear drops them.
    const TIndex& IndexOn(const std::vector<int>& columns) {
        auto it = Indexes.find(columns);
        if (it != Indexes.end()) return it->second;
        TIndex& index = Indexes[columns];
        index.Columns = columns;
        for (size_t row = 0; row < Rows.size(); ++row) AddToIndex(index, row);
        return index;
    }
    void AddToIndex(TIndex& index, size_t row) {
        std::vector<TVariant> key;
        key.reserve(index.Columns.size());
        for (int column : index.Columns) key.push_back(Rows[row][column]);
        index.Rows[MakeKey(key)].push_back(row);
    }
};

const char* FieldTypeName(TFieldType type) {
    switch (type) {
        case TFieldType::Unknown:
            return "unknown";
        case TFieldType::Float:
            return "float";
        case TFieldType::Integer:
            return "integer";
        case TFieldType::String:
            return "string";
        case TFieldType::Boolean:
            return "boolean";
        case TFieldType::Date:
            return "date";
        case TFieldType::DateTime:
            return "date-time";
        case TFieldType::Blob:
            return "blob";
    }
    return "?";
}

// Puts a marker byte before every value and gives nulls and blobs tags of their own. Floats and
// date-times are written with 17 significant digits, so distinct doubles never share a key. An
// Integer 1 and a Text "1" would share one, but values in one column always have the same kind
// after conversion.
std::string MakeKey(const std::vector<TVariant>& values) {
    std::string key;
    for (const TVariant& value : values) {
        switch (value.Kind()) {
            case TVariantKind::Null:
                key += "\x01N";
                break;
            case TVariantKind::Blob:
                key += "\x01B" + std::string(value.AsBytes().begin(), value.AsBytes().end());
                break;
            case TVariantKind::Float:
                key += "\x01" + Format("%.17g", value.AsFloat());
                break;
            case TVariantKind::DateTime:
                key += "\x01" + Format("%.17g", value.AsDateTime().Value);
                break;
            default:
                key += "\x01" + value.AsText();
                break;
        }
    }
    return key;
}

namespace {

// Unknown maps to Null, which ConvertForField takes to mean that values of any kind are kept
// unchanged.
TVariantKind KindOf(TFieldType type) {
    switch (type) {
        case TFieldType::Float:
            return TVariantKind::Float;
        case TFieldType::Integer:
            return TVariantKind::Integer;
        case TFieldType::String:
            return TVariantKind::Text;
        case TFieldType::Boolean:
            return TVariantKind::Boolean;
        case TFieldType::Date:
        case TFieldType::DateTime:
            return TVariantKind::DateTime;
        case TFieldType::Blob:
            return TVariantKind::Blob;
        case TFieldType::Unknown:
            break;
    }
    return TVariantKind::Null;
}

// A null value passes through unchanged. If the conversion fails, the error is raised again naming
// the value and the column, with a blob shown as "(blob)".
TVariant ConvertForField(const TFieldDef& field, const TVariant& value) {
    if (value.IsNull()) return value;
    TVariantKind kind = KindOf(field.Type);
    if (kind == TVariantKind::Null || value.Kind() == kind) return value;
    try {
        return value.ConvertTo(kind);
    } catch (const EqzException&) {
        throw EqzException(
            Format("Value \"%s\" does not fit the %s column %s",
                   value.Kind() == TVariantKind::Blob ? std::string("(blob)") : value.AsText(),
                   FieldTypeName(field.Type), field.Name));
    }
}

}  // namespace

// Column names are matched without regard to case, so columns "Id" and "ID" in one table throw.
TMemTable::TMemTable(std::vector<TFieldDef> fields) : store_(std::make_shared<TStore>()) {
    store_->Fields = std::move(fields);
    for (size_t i = 0; i < store_->Fields.size(); ++i) {
        std::string upper = UpperCase(store_->Fields[i].Name);
        if (store_->FieldByUpperName.count(upper) != 0)
            throw EqzException("Duplicate column " + store_->Fields[i].Name);
        store_->FieldByUpperName[upper] = static_cast<int>(i);
    }
}

TMemTable::TMemTable(std::shared_ptr<TStore> store) : store_(std::move(store)) {}

TMemTable::~TMemTable() {
    if (master_ != nullptr) {
        auto& siblings = master_->details_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (TMemTable* detail : details_) detail->master_ = nullptr;
}

// The clone sees every row appended through either table, but it does not copy this table's
// filter, master link or current row.
std::unique_ptr<TMemTable> TMemTable::CloneShared() const {
    return std::unique_ptr<TMemTable>(new TMemTable(store_));
}

const std::vector<TFieldDef>& TMemTable::Fields() const {
    return store_->Fields;
}

int TMemTable::FindField(const std::string& name) const {
    auto it = store_->FieldByUpperName.find(UpperCase(name));
    return it == store_->FieldByUpperName.end() ? -1 : it->second;
}

int TMemTable::FieldIndex(const std::string& name) const {
    int index = FindField(name);
    if (index < 0) throw EqzException("Field '" + name + "' not found");
    return index;
}

// Missing trailing values become nulls. Example: with three columns and two values, the third
// value is null, which throws if that column is Required.
void TMemTable::Prepare(std::vector<TVariant>& values) const {
    const auto& fields = store_->Fields;
    if (values.size() > fields.size())
        throw EqzException("Too many values for the table's columns");
    values.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        values[i] = ConvertForField(fields[i], values[i]);
        if (values[i].IsNull() && fields[i].Required)
            throw EqzException("Field '" + fields[i].Name + "' must have a value");
    }
}

// Expects values already prepared. The returned number is a storage row, not a view row.
size_t TMemTable::Store(std::vector<TVariant> values) {
    store_->Rows.push_back(std::move(values));
    size_t row = store_->Rows.size() - 1;
    for (auto& [columns, index] : store_->Indexes) store_->AddToIndex(index, row);
    ++store_->Version;
    return row;
}

size_t TMemTable::AppendRow(std::vector<TVariant> values) {
    Prepare(values);
    return Store(std::move(values));
}

// Every row is prepared before any is stored, so one bad row leaves the table unchanged.
void TMemTable::AppendRows(std::vector<std::vector<TVariant>> rows) {
    for (auto& row : rows) Prepare(row);
    for (auto& row : rows) Store(std::move(row));
}

size_t TMemTable::TotalRowCount() const {
    return store_->Rows.size();
}

void TMemTable::MarkUnreadable(size_t storageRow, int column, std::string text) {
    store_->Unreadable[storageRow].push_back({column, std::move(text)});
}

// row is a view row. An empty map returns at once, without computing the view or checking the
// row's range.
std::vector<TUnreadableValue> TMemTable::UnreadableValues(int row) const {
    if (store_->Unreadable.empty()) return {};
    auto found = store_->Unreadable.find(StorageRow(row));
    return found == store_->Unreadable.end() ? std::vector<TUnreadableValue>() : found->second;
}

// Bumping Version forces views to be recomputed, and Changed resets the detail tables, which would
// otherwise still point at rows that no longer exist.
void TMemTable::Clear() {
    store_->Rows.clear();
    store_->Unreadable.clear();
    store_->Indexes.clear();
    ++store_->Version;
    current_ = 0;
    Changed();
}

// The master's key value is converted to this table's column type, so that its key matches the
// keys of this table's index.
std::vector<std::pair<int, TVariant>> TMemTable::Conditions() const {
    std::vector<std::pair<int, TVariant>> conditions = filter_;
    if (master_ != nullptr) {
        bool masterHasRow = !master_->Eof();
        for (size_t i = 0; i < masterFields_.size(); ++i) {
            TVariant value;
            if (masterHasRow)
                value = ConvertForField(Fields()[masterFields_[i]],
                                        master_->Value(master_->current_, masterKeyFields_[i]));
            else
                value = TVariant(std::string("\x02no master row"));
            conditions.emplace_back(masterFields_[i], value);
        }
    }
    return conditions;
}

const std::vector<size_t>& TMemTable::ViewRows() const {
    // view_ and its flags are mutable, so const readers can refresh the cache. Any append or
    // clear, or a change of filter or master row, leads to a rebuild.
    if (viewValid_ && viewStoreVersion_ == store_->Version) return view_;
    auto conditions = Conditions();
    view_.clear();
    if (conditions.empty()) {
        view_.resize(store_->Rows.size());
        for (size_t i = 0; i < view_.size(); ++i) view_[i] = i;
    } else {
        std::sort(conditions.begin(), conditions.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int> columns;
        std::vector<TVariant> key;
        for (const auto& [column, value] : conditions) {
            // The sort puts conditions on the same column side by side. Example: a filter of A=1
            // and A=2 gives an empty view.
            if (!columns.empty() && columns.back() == column) {
                // Two conditions on one column: both must hold.
                if (!(key.back() == value)) {
                    viewValid_ = true;
                    viewStoreVersion_ = store_->Version;
                    return view_;
                }
                continue;
            }
            columns.push_back(column);
            key.push_back(value);
        }
        // All conditions are answered with one lookup on the index over their columns, and the
        // stored row list is already in ascending order.
        const TIndex& index = store_->IndexOn(columns);
        auto it = index.Rows.find(MakeKey(key));
        if (it != index.Rows.end()) view_ = it->second;
    }
    viewValid_ = true;
    viewStoreVersion_ = store_->Version;
    return view_;
}

void TMemTable::Invalidate() {
    viewValid_ = false;
}

int TMemTable::RowCount() const {
    return static_cast<int>(ViewRows().size());
}

// Maps a view row to a storage row, throwing outside the range 0 to RowCount()-1.
size_t TMemTable::StorageRow(int row) const {
    const auto& rows = ViewRows();
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        throw EqzException(Format("Row %d out of range", row));
    return rows[row];
}

const TVariant& TMemTable::Value(int row, int column) const {
    if (column < 0 || column >= FieldCount())
        throw EqzException(Format("Column %d out of range", column));
    return store_->Rows[StorageRow(row)][column];
}

// Each value is converted to its column's type, and one that does not fit throws. The cursor goes
// back to the first row.
void TMemTable::SetFilter(std::vector<std::pair<std::string, TVariant>> conditions) {
    filter_.clear();
    for (auto& [name, value] : conditions) {
        int column = FieldIndex(name);
        filter_.emplace_back(column, ConvertForField(Fields()[column], value));
    }
    Invalidate();
    current_ = 0;
    Changed();
}

// Each key field must exist under the same name in both tables. Passing a null master only removes
// the link.
void TMemTable::SetMaster(TMemTable* master, const std::vector<std::string>& fields) {
    if (master_ != nullptr) {
        auto& siblings = master_->details_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    master_ = master;
    masterFields_.clear();
    masterKeyFields_.clear();
    if (master_ != nullptr) {
        if (fields.empty()) throw EqzException("A master link needs key fields");
        for (const std::string& field : fields) {
            masterFields_.push_back(FieldIndex(field));
            masterKeyFields_.push_back(master_->FieldIndex(field));
        }
        master_->details_.push_back(this);
    }
    Invalidate();
    current_ = 0;
    Changed();
}

// Example: with 5 rows, 9 becomes 5, one past the last row, and -1 becomes 0. Changed runs even
// when the row stays the same.
void TMemTable::MoveTo(int row) {
    int count = RowCount();
    current_ = std::clamp(row, 0, count);
    Changed();
}

void TMemTable::MasterMoved() {
    Invalidate();
    current_ = 0;
    Changed();
}

// A detail's MasterMoved calls its own Changed, so a reset travels down the whole chain of linked
// tables.
void TMemTable::Changed() {
    // Copy: a handler may relink tables.
    std::vector<TMemTable*> details = details_;
    for (TMemTable* detail : details) detail->MasterMoved();
    if (OnCurrentChanged) OnCurrentChanged();
}

const TVariant& TMemTable::FieldByName(const std::string& name) const {
    int column = FieldIndex(name);
    if (Eof()) throw EqzException("No current row for field '" + name + "'");
    return Value(current_, column);
}

// Unlike SetFilter, a value that does not fit its column makes this return false instead of
// throwing.
bool TMemTable::Locate(const std::vector<std::string>& fields,
                       const std::vector<TVariant>& values) {
    if (fields.size() != values.size() || fields.empty())
        throw EqzException("Locate needs one value per field");
    std::vector<std::pair<int, TVariant>> conditions;
    for (size_t i = 0; i < fields.size(); ++i) {
        int column = FieldIndex(fields[i]);
        TVariant value;
        try {
            value = ConvertForField(Fields()[column], values[i]);
        } catch (const EqzException&) {
            return false;  // a value that does not fit the column matches no row
        }
        conditions.emplace_back(column, value);
    }
    std::sort(conditions.begin(), conditions.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> columns;
    std::vector<TVariant> key;
    for (auto& [column, value] : conditions) {
        columns.push_back(column);
        key.push_back(value);
    }
    const TIndex& index = store_->IndexOn(columns);
    auto it = index.Rows.find(MakeKey(key));
    if (it == index.Rows.end()) return false;
    // The matching rows come from all rows in storage and are then checked against this table's
    // view, so a row hidden by the filter or master is skipped.
    const auto& view = ViewRows();
    // The candidate rows are in storage order, and so is the view: the first candidate shown
    // is the first matching row of the view.
    for (size_t storageRow : it->second) {
        // The binary search relies on the view being sorted ascending, which ViewRows guarantees.
        auto pos = std::lower_bound(view.begin(), view.end(), storageRow);
        if (pos != view.end() && *pos == storageRow) {
            MoveTo(static_cast<int>(pos - view.begin()));
            return true;
        }
    }
    return false;
}
