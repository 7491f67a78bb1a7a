#pragma once

#include <QAbstractTableModel>
#include <map>
#include <string>

#include "gui/app/Dialogs.h"
#include "payroll/tcimport/TimeClockRec.h"
#include "timeclock/import/ImportProblems.h"

class QLabel;
class QPushButton;
class QTableWidget;
class TSortedGrid;

// Hours and amount summed over lines.
struct TPreviewTotal {
    double Hours = 0;
    double Amount = 0;
    int Lines = 0;
};

// The lines a timeclock import would send, with their totals per employee and per E/D code,
// and the problems the check before sending found.
struct TImportPreview {
    TTimeClockRecs Lines;
    std::map<std::string, TPreviewTotal> ByEmployee;  // trimmed employee code
    std::map<std::string, TPreviewTotal> ByEDCode;
    TPreviewTotal Total;
    TImportProblems Problems;

    static TImportPreview Build(TTimeClockRecs lines, TImportProblems problems = {});
    // One header row and one row per line, comma-separated in the system's CSV notation.
    std::string ToCsv() const;
};

// The preview's columns: employee, name, E/D code, hours, amount, rate, date and the eight
// labor fields.
class TImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    TImportPreviewModel(const TTimeClockRecs& lines, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    static QStringList Captions();

  private:
    const TTimeClockRecs& lines_;
};

// The preview shown to the operator: the lines in a sortable grid, the two totals tables, the
// problems list beside them and "Save as CSV...".
class TImportPreviewFrm : public TDialogBase {
    Q_OBJECT
  public:
    TImportPreviewFrm(TImportPreview preview, const QString& periodText, QWidget* parent = nullptr);
    const TImportPreview& Preview() const { return preview_; }
    TSortedGrid* LinesGrid() const { return grid_; }
    QTableWidget* EmployeeTotals() const { return byEmployee_; }
    QTableWidget* EDCodeTotals() const { return byEDCode_; }
    // One row per problem, errors first: kind, employee, name, date, where, what; each cell's
    // tool tip is the whole problem, which the label under the list shows for the current row.
    QTableWidget* ProblemsList() const { return problems_; }
    QLabel* ProblemDetail() const { return problemDetail_; }
    // Writes the CSV text to the file (atomically); raises EqzException on failure.
    void SaveCsv(const std::string& fileName) const;

  private:
    void AskAndSaveCsv();

    TImportPreview preview_;
    TImportPreviewModel* model_;
    TSortedGrid* grid_;
    QTableWidget* byEmployee_;
    QTableWidget* byEDCode_;
    QTableWidget* problems_;
    QLabel* problemDetail_;
};

// Hours and amounts in the preview: two decimals.
QString PreviewNumber(double value);
