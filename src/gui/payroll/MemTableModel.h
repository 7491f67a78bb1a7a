#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

#include "common/Variant.h"

class TMemTable;

// A shown column: its title and the table's field.
struct TGridColumn {
    QString Caption;
    std::string Field;
};

// The rows of an in-memory table's current view, read-only. Without a column list every field
// of the table is shown under its own name. Sorting is done by a proxy (TSortedGrid).
class TMemTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TMemTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // A null table shows nothing.
    void SetTable(const TMemTable* table, std::vector<TGridColumn> columns = {});
    const TMemTable* Table() const { return table_; }
    // The view under the table changed (another master row, rows added).
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const TMemTable* table_ = nullptr;
    std::vector<TGridColumn> columns_;
    std::vector<int> fieldIndexes_;
};

// How grids show a value: dates as yyyy-mm-dd (with the time when it is not midnight),
// numbers as they are, null as an empty cell.
QString GridText(const TVariant& value);
// The value for sorting: numbers and dates compare as numbers, texts as texts.
QVariant GridSortValue(const TVariant& value);
