#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Variant.h"

enum class TFieldType { Unknown, Float, Integer, String, Boolean, Date, DateTime, Blob };

struct TUnreadableValue {
    int Column = 0;
    std::string Text;
};

struct TFieldDef {
    TFieldDef() = default;
    TFieldDef(std::string name, TFieldType type, int size = 0, bool required = false,
              std::string table = {})
        : Name(std::move(name)),
          Type(type),
          Size(size),
          Required(required),
          Table(std::move(table)) {}

    std::string Name;
    TFieldType Type = TFieldType::String;
    int Size = 0;           // strings: the declared size
    bool Required = false;  // nulls refused
    std::string Table;      // the server table the column comes from, when known
};

const char* FieldTypeName(TFieldType type);

// An in-memory table: typed columns, rows of variants (null allowed), a current row, and a view
// restricted by equality conditions: a filter of its own and a master link (the detail shows only
// the rows whose key fields equal those of the master's current row). Lookups by key go through
// hash indexes that are built on first use and kept up to date on append.
//
// Clones share the rows of their source (appends to either show in both) but have their own
// view, current row and links.
class TMemTable {
  public:
    explicit TMemTable(std::vector<TFieldDef> fields);
    ~TMemTable();
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    // A table over the same rows with its own view; no master, no filter, on its first row.
    std::unique_ptr<TMemTable> CloneShared() const;

    // Columns (names compare case-insensitively, as the server's do).
    const std::vector<TFieldDef>& Fields() const;
    int FieldCount() const { return static_cast<int>(Fields().size()); }
    int FindField(const std::string& name) const;   // -1 when missing
    int FieldIndex(const std::string& name) const;  // throws EqzException when missing
    bool HasField(const std::string& name) const { return FindField(name) >= 0; }

    // Appends a row (values in column order; missing trailing values are null). Each value is
    // converted to its column's type; a null in a required column or a value that does not
    // convert throws EqzException and nothing is added. Returns the row's storage number.
    size_t AppendRow(std::vector<TVariant> values);
    // Appends all rows or, when one of them does not fit, none.
    void AppendRows(std::vector<std::vector<TVariant>> rows);
    size_t TotalRowCount() const;  // all rows, whatever the view
    void Clear();                  // removes every row; columns stay

    // The view.
    int RowCount() const;
    const TVariant& Value(int row, int column) const;
    const TVariant& Value(int row, const std::string& field) const {
        return Value(row, FieldIndex(field));
    }

    // Filter: rows whose fields equal the given values (an empty list shows every row).
    void SetFilter(std::vector<std::pair<std::string, TVariant>> conditions);
    void ClearFilter() { SetFilter({}); }

    // Master link: key fields shared with the master (same names on both sides).
    void SetMaster(TMemTable* master, const std::vector<std::string>& fields);
    TMemTable* Master() const { return master_; }

    // Current row.
    int RecNo() const { return current_; }  // 0-based; RowCount() means past the end
    bool IsEmpty() const { return RowCount() == 0; }
    bool Eof() const { return current_ >= RowCount(); }
    void First() { MoveTo(0); }
    void Next() { MoveTo(current_ + 1); }
    void MoveTo(int row);
    // Value of a column in the current row; throws when there is no current row.
    const TVariant& FieldByName(const std::string& name) const;
    // Positions on the first row of the view whose fields equal the values; false leaves the
    // position as it was.
    bool Locate(const std::vector<std::string>& fields, const std::vector<TVariant>& values);

    // Called after the current row (or the view under it) changed.
    std::function<void()> OnCurrentChanged;

    // Storage number of a view row; and the view row of a storage number (-1 when not shown).
    size_t StorageRow(int row) const;

    // Values the source held that could not be read: their cells are null, and the row keeps
    // the text so that the reader can name it.
    void MarkUnreadable(size_t storageRow, int column, std::string text);
    std::vector<TUnreadableValue> UnreadableValues(int row) const;  // of a view row

  private:
    struct TStore;
    struct TIndex;
    TMemTable(std::shared_ptr<TStore> store);
    const std::vector<size_t>& ViewRows() const;
    void Invalidate();
    void MasterMoved();
    void Changed();
    std::vector<std::pair<int, TVariant>> Conditions() const;
    void Prepare(std::vector<TVariant>& values) const;
    size_t Store(std::vector<TVariant> values);

    std::shared_ptr<TStore> store_;
    std::vector<std::pair<int, TVariant>> filter_;
    TMemTable* master_ = nullptr;
    std::vector<int> masterFields_;     // in this table
    std::vector<int> masterKeyFields_;  // in the master
    std::vector<TMemTable*> details_;
    int current_ = 0;
    mutable bool viewValid_ = false;
    mutable size_t viewStoreVersion_ = 0;
    mutable std::vector<size_t> view_;
};

// The key text of values, for hash lookups: equal values give equal keys.
std::string MakeKey(const std::vector<TVariant>& values);
