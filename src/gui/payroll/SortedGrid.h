#pragma once

#include <QSortFilterProxyModel>
#include <QTableView>

// A read-only grid with whole-row selection that sorts by a click on a column title and shows
// "Record Count: %d" as its hint. Sorting goes through a proxy on the model given.
class TSortedGrid : public QTableView {
    Q_OBJECT
  public:
    explicit TSortedGrid(QWidget* parent = nullptr);
    void SetSourceModel(QAbstractItemModel* model);
    QSortFilterProxyModel* Proxy() const { return proxy_; }
    // The source row of the current grid row; -1 when there is none.
    int CurrentSourceRow() const;
    void SelectSourceRow(int row);
    void UpdateHint();

  signals:
    void CurrentSourceRowChanged(int row);

  private:
    QSortFilterProxyModel* proxy_;
};
