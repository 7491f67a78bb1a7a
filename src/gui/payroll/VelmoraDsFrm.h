#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "gui/payroll/MemTableModel.h"

class QLabel;
class QSplitter;
class TSortedGrid;
class TVelData;

// A caption and a grid over one of the payroll data's tables. On every company change it shows
// the table when the data is connected (nothing otherwise) and enables the grid only then.
class TVelmoraDsFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TVelmoraDsFrm(const QString& caption, QWidget* parent = nullptr);
    ~TVelmoraDsFrm() override;
    void Init(TVelData& data, const std::string& tableName, std::vector<TGridColumn> columns);
    // Shows the table again (after the company or the master row changed).
    void UpdateView();
    TSortedGrid* Grid() const { return grid_; }
    TMemTableModel* Model() const { return model_; }

  signals:
    // The operator moved the table's current row.
    void CurrentRowMoved();

  private:
    QLabel* caption_;
    TSortedGrid* grid_;
    TMemTableModel* model_;
    TVelData* data_ = nullptr;
    std::string tableName_;
    std::vector<TGridColumn> columns_;
};

// "Payrolls" (left) and "Batches" (right) side by side with a splitter; choosing a payroll shows
// its batches.
class TVelmoraPrPrBatchFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TVelmoraPrPrBatchFrm(QWidget* parent = nullptr);
    void Init(TVelData& data);
    TVelmoraDsFrm* Payrolls() const { return payrolls_; }
    TVelmoraDsFrm* Batches() const { return batches_; }

  signals:
    void SelectionChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QSplitter* splitter_;
    TVelmoraDsFrm* payrolls_;
    TVelmoraDsFrm* batches_;
};
