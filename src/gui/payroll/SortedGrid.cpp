/*
 * Wraps any source model in a sorting proxy and shows it read-only with single whole-row
 * selection, translating between proxy rows and source rows for callers. Sorting uses the
 * Qt::UserRole values, and the hint is refreshed whenever the proxy resets or gains or loses rows.
 */
#include "gui/payroll/SortedGrid.h"

#include <QHeaderView>

TSortedGrid::TSortedGrid(QWidget* parent) : QTableView(parent) {
    proxy_ = new QSortFilterProxyModel(this);
    // Sorts by the UserRole value, such as GridSortValue, so numbers and dates don't compare as
    // text.
    proxy_->setSortRole(Qt::UserRole);
    // The proxy is told not to re-sort or re-filter on its own when source data changes.
    proxy_->setDynamicSortFilter(false);
    setModel(proxy_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);
    sortByColumn(-1, Qt::AscendingOrder);  // the table's own order until a title is clicked
    verticalHeader()->setVisible(false);
    // Rows are the font height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    setAlternatingRowColors(true);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Reports the source row, not the sorted position; moving to no current row emits
                // nothing.
                if (current.isValid())
                    emit CurrentSourceRowChanged(proxy_->mapToSource(current).row());
            });
    connect(proxy_, &QAbstractItemModel::modelReset, this, &TSortedGrid::UpdateHint);
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, &TSortedGrid::UpdateHint);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, &TSortedGrid::UpdateHint);
    UpdateHint();
}

void TSortedGrid::SetSourceModel(QAbstractItemModel* model) {
    proxy_->setSourceModel(model);
    UpdateHint();
}

int TSortedGrid::CurrentSourceRow() const {
    QModelIndex current = currentIndex();
    return current.isValid() ? proxy_->mapToSource(current).row() : -1;
}

void TSortedGrid::SelectSourceRow(int row) {
    // A missing model or an out-of-range row is ignored.
    if (!proxy_->sourceModel() || row < 0 || row >= proxy_->sourceModel()->rowCount()) return;
    QModelIndex index = proxy_->mapFromSource(proxy_->sourceModel()->index(row, 0));
    // Signals are blocked while selecting, so a programmatic selection emits no
    // CurrentSourceRowChanged.
    QSignalBlocker block(selectionModel());
    setCurrentIndex(index);
    selectRow(index.row());
}

void TSortedGrid::UpdateHint() {
    // Counts the proxy's rows.
    const QString hint = QString("Record Count: %1").arg(proxy_->rowCount());
    setToolTip(hint);
    // Set on the viewport too, so the hint appears over the cells and not only on the frame.
    viewport()->setToolTip(hint);
}
