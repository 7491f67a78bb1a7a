/*
 * Presents a TDBDTTable as a table view with a check box in front of each row, for picking rows.
 * TDBDTCheckModel keeps the checked rows as a set of row numbers beside the table, and maps view
 * column 0 to the check and the columns after it to the table's visible columns. TCheckGrid shows
 * that model and adds a context menu to check all, clear all, reverse the checks or hide unchecked
 * rows. It reapplies the hiding whenever checks change or the model resets.
 */
#include "gui/export/CheckGrid.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include "gui/payroll/MemTableModel.h"

void TDBDTCheckModel::SetTable(TDBDTTable* table) {
    table_ = table;
    // Checks are row numbers, so a new table starts with none.
    Reset();
}

void TDBDTCheckModel::Reset() {
    beginResetModel();
    checked_.clear();
    // Columns are reread between the begin and end of the reset, so views get the new column count
    // together with the new rows.
    UpdateColumns();
    endResetModel();
    emit ChecksChanged();
}

void TDBDTCheckModel::UpdateColumns() {
    columns_.clear();
    if (table_) columns_ = table_->VisibleColumns();
}

std::vector<std::string> TDBDTCheckModel::KeyValues(int row) const {
    // Moves the table's current record as a side effect; table_ must be set and row in range.
    table_->Table().MoveTo(row);
    return table_->KeyValues();
}

int TDBDTCheckModel::LocateByKeys(const std::vector<std::string>& keys) const {
    // -1 when there is no table or no record matches; otherwise the found record's number, which
    // serves as its row here.
    if (!table_ || !table_->LocateByKeys(keys)) return -1;
    return table_->Table().RecNo();
}

void TDBDTCheckModel::SetChecked(int row, bool checked) {
    // Out-of-range rows and calls that change nothing return early, so they send no signals.
    if (row < 0 || row >= rowCount() || IsChecked(row) == checked) return;
    if (checked)
        checked_.insert(row);
    else
        checked_.erase(row);
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
    emit ChecksChanged();
}

void TDBDTCheckModel::SetAllChecked(bool checked) {
    checked_.clear();
    if (checked)
        for (int row = 0; row < rowCount(); ++row) checked_.insert(row);
    // Only column 0 is reported changed, as only the checks moved; with no rows, only
    // ChecksChanged is emitted.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    emit ChecksChanged();
}

void TDBDTCheckModel::ReverseChecks() {
    std::set<int> reversed;
    // Builds the complement: with 5 rows and rows 1 and 3 checked, rows 0, 2 and 4 become checked.
    for (int row = 0; row < rowCount(); ++row)
        if (!IsChecked(row)) reversed.insert(row);
    checked_ = std::move(reversed);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    emit ChecksChanged();
}

int TDBDTCheckModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() || !table_ ? 0 : table_->Table().RowCount();
}

int TDBDTCheckModel::columnCount(const QModelIndex& parent) const {
    // One more than the visible columns, for the check column.
    return parent.isValid() || !table_ ? 0 : static_cast<int>(columns_.size()) + 1;
}

QVariant TDBDTCheckModel::data(const QModelIndex& index, int role) const {
    if (!table_ || !index.isValid()) return {};
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole) return IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    // View column c shows columns_[c - 1], formatted by GridText.
    return GridText(table_->Table().Value(index.row(), columns_[index.column() - 1]));
}

bool TDBDTCheckModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    // Only a full Qt::Checked counts as checked; Qt::PartiallyChecked clears the row.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TDBDTCheckModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the check column is checkable; the other cells can be selected but not edited.
    if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant TDBDTCheckModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !table_) return {};
    if (section < 0 || section >= columnCount()) return {};
    // The check column has an empty heading.
    if (section == 0) return QString();
    return QString::fromStdString(TDBDTTable::ColumnLabel(columns_[section - 1]));
}

TCheckGrid::TCheckGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No edit triggers, yet a click still toggles the check, because the view handles checkable
    // items apart from editing.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    menu_ = new QMenu(this);
    menu_->setObjectName("CheckGridMenu");
    auto add = [&](const char* caption, auto handler) {
        QAction* action = menu_->addAction(caption);
        // Object names are the captions without spaces, such as "SelectAll".
        action->setObjectName(QString(caption).remove(' '));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add("Select All", [this] {
        if (model_) model_->SetAllChecked(true);
    });
    add("UnSelect All", [this] {
        if (model_) model_->SetAllChecked(false);
    });
    add("Reverse Selection", [this] {
        if (model_) model_->ReverseChecks();
    });
    // Toggling this checkable action reapplies the row hiding at once.
    showSelectedOnly_ = add("Show Selected Only", [this] { UpdateRowVisibility(); });
    showSelectedOnly_->setCheckable(true);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menu_->popup(viewport()->mapToGlobal(pos)); });
}

void TCheckGrid::SetCheckModel(TDBDTCheckModel* model) {
    model_ = model;
    setModel(model);
    // Each check change reapplies the hiding, so unchecking a row while "Show Selected Only" is on
    // hides it immediately.
    connect(model, &TDBDTCheckModel::ChecksChanged, this, &TCheckGrid::UpdateRowVisibility);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // A reset brings new rows, so the check column is resized and the hiding is reapplied.
        resizeColumnToContents(0);
        UpdateRowVisibility();
    });
}

bool TCheckGrid::ShowSelectedOnly() const {
    return showSelectedOnly_->isChecked();
}

void TCheckGrid::UpdateRowVisibility() {
    if (!model_) return;
    const bool onlyChecked = ShowSelectedOnly();
    // Each row is hidden or shown from the check set; with the option off, all rows show.
    for (int row = 0; row < model_->rowCount(); ++row)
        setRowHidden(row, onlyChecked && !model_->IsChecked(row));
    // The tooltip counts every row of the table, hidden ones included.
    setToolTip(QString("Record Count: %1").arg(model_->rowCount()));
}
