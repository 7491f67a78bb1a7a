#pragma once

#include <memory>
#include <string>
#include <vector>

#include "payroll/MemTable.h"

// The table behind the D/B/D/T filter grid: the company's division, branch, department and team
// rows, showing one row per distinct key combination of the chosen level.
class TDBDTTable {
  public:
    // Copies every row of a CUSTOM_DBDT clone; missing columns stay null.
    explicit TDBDTTable(const TMemTable& customDbdt);

    // '0' to '4'; '0' shows no rows.
    void SetLevel(char level);
    char Level() const { return level_; }
    TMemTable& Table() { return *table_; }

    // The custom number fields of levels 1 to the current level.
    std::vector<std::string> KeyFields() const;
    // The columns a grid shows at the current level: code and name of each level up to it.
    std::vector<std::string> VisibleColumns() const;
    // Labels of the columns ("Division code", "Print division", ...).
    static std::string ColumnLabel(const std::string& column);

    std::vector<std::string> KeyValues() const;  // of the current row
    bool LocateByKeys(const std::vector<std::string>& keys);

  private:
    std::vector<TFieldDef> fields_;
    std::vector<std::vector<TVariant>> rows_;
    std::unique_ptr<TMemTable> table_;
    char level_ = '0';
};
