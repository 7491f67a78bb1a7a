#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <set>

#include "payroll/DBDTTable.h"

class QAction;
class QMenu;

// The shown rows of a D/B/D/T table with a check box per row in the first column and the
// shown columns of the table's level after it.
class TDBDTCheckModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TDBDTCheckModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // The table outlives the model's use of it; null shows nothing.
    void SetTable(TDBDTTable* table);
    // The table's level or rows changed: checks are cleared.
    void Reset();
    TDBDTTable* Table() const { return table_; }
    // The key codes of a shown row; the shown row with these key codes (-1 when none).
    std::vector<std::string> KeyValues(int row) const;
    int LocateByKeys(const std::vector<std::string>& keys) const;

    bool IsChecked(int row) const { return checked_.count(row) > 0; }
    void SetChecked(int row, bool checked);
    const std::set<int>& CheckedRows() const { return checked_; }
    void SetAllChecked(bool checked);
    void ReverseChecks();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    void ChecksChanged();

  private:
    void UpdateColumns();

    TDBDTTable* table_ = nullptr;
    std::vector<std::string> columns_;  // table fields shown after the check column
    std::set<int> checked_;
};

// A read-only grid with a check box per row and the pop-up menu "Select All", "UnSelect All",
// "Reverse Selection" and "Show Selected Only".
class TCheckGrid : public QTableView {
    Q_OBJECT
  public:
    explicit TCheckGrid(QWidget* parent = nullptr);
    void SetCheckModel(TDBDTCheckModel* model);
    TDBDTCheckModel* CheckModel() const { return model_; }
    QMenu* PopupMenu() const { return menu_; }
    bool ShowSelectedOnly() const;
    // Hides the unchecked rows while "Show Selected Only" is on.
    void UpdateRowVisibility();

  private:
    TDBDTCheckModel* model_ = nullptr;
    QMenu* menu_;
    QAction* showSelectedOnly_;
};
