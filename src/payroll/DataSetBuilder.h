#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "payroll/MemTable.h"
#include "payroll/XmlRpc.h"

// A DATASET table built one row at a time, so that a reader never needs the rows of the
// answer as XML-RPC values all at once.
class TDataSetBuilder {
  public:
    // The columns of "meta"; null when a column has no table or name (the answer holds no
    // table). Throws EqzException for a meta that is not a list of column structs.
    static std::unique_ptr<TDataSetBuilder> FromMeta(const TXmlRpcValue& meta);
    // One member of "val". Throws EqzException naming the row and column that do not fit.
    void AddRow(const TXmlRpcValue& row);
    // The table, on its first row.
    std::unique_ptr<TMemTable> Finish();

  private:
    TDataSetBuilder() = default;
    std::vector<TFieldDef> fields_;
    std::unordered_map<std::string, int> columnOfKey_;
    std::unique_ptr<TMemTable> table_;
    int rowNumber_ = 0;
};
