/*
 * Turns imported timeclock lines and their problems into a preview window. TImportPreview::Build
 * moves in the lines and problems and totals hours, amounts and line counts per trimmed employee
 * code, per E/D code and overall. TImportPreviewModel shows the lines as a read-only
 * fifteen-column table whose text comes from CellText, the same text ToCsv writes, so the grid and
 * the saved file agree. TImportPreviewFrm lays out a summary label, the lines grid, the two totals
 * tables and the problems pane, and saves the CSV on request.
 */
#include "gui/timeclock/ImportPreviewFrm.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "gui/payroll/SortedGrid.h"
#include "payroll/tcimport/CSWriter.h"

namespace {

// The column order shared by CellText, TImportPreviewModel and ToCsv; it must match Captions
// position by position, and cCount is the number of columns.
enum TColumn {
    cEmployee,
    cName,
    cEDCode,
    cHours,
    cAmount,
    cRate,
    cDate,
    cDivision,
    cBranch,
    cDepartment,
    cTeam,
    cJob,
    cShift,
    cRateCode,
    cWorkComp,
    cCount
};

// An absent value gives empty text; a present one has two decimals, e.g. 7.5 becomes "7.50".
std::string OptionalText(const std::optional<double>& value) {
    return value ? PreviewNumber(*value).toStdString() : std::string();
}

// A missing or zero date gives empty text, and so does a date FormatDate throws on, so one bad
// date cannot break the grid or the CSV export.
std::string DateText(const TTimeClockRec& line) {
    if (!line.PunchDate || line.PunchDate->IsZero()) return {};
    try {
        return FormatDate(*line.PunchDate, '-');
    } catch (...) {
        return {};
    }
}

// The name trims each part and then the whole, so a blank first name with last name "Smith" gives
// "" + " " + "Smith", trimmed to "Smith". A column outside the enum gives empty text.
std::string CellText(const TTimeClockRec& line, int column) {
    switch (column) {
        case cEmployee:
            return Trim(line.EECode);
        case cName:
            return Trim(Trim(line.FirstName) + " " + Trim(line.LastName));
        case cEDCode:
            return line.EDCode;
        case cHours:
            return OptionalText(line.Hours);
        case cAmount:
            return OptionalText(line.Amount);
        case cRate:
            return OptionalText(line.Rate);
        case cDate:
            return DateText(line);
        case cDivision:
            return line.Division;
        case cBranch:
            return line.Branch;
        case cDepartment:
            return line.Department;
        case cTeam:
            return line.Team;
        case cJob:
            return line.Job;
        case cShift:
            return line.Shift;
        case cRateCode:
            return line.RateCode;
        case cWorkComp:
            return line.WorkComp;
    }
    return {};
}

// Missing hours or amount add zero, but the line is still counted in Lines.
void Add(TPreviewTotal& total, const TTimeClockRec& line) {
    total.Hours += line.Hours.value_or(0);
    total.Amount += line.Amount.value_or(0);
    ++total.Lines;
}

// One row per map key, in the map's ascending key order; the number cells keep their raw value
// under Qt::UserRole beside the formatted text.
QTableWidget* TotalsTable(const QString& keyCaption,
                          const std::map<std::string, TPreviewTotal>& totals, QWidget* parent) {
    // The row count is fixed up front from the map size, so each key fills exactly one row.
    auto* table = new QTableWidget(static_cast<int>(totals.size()), 4, parent);
    table->setHorizontalHeaderLabels({keyCaption, "Lines", "Hours", "Amount"});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    int row = 0;
    for (const auto& [key, total] : totals) {
        auto number = [](double value, const QString& text) {
            auto* item = new QTableWidgetItem();
            item->setData(Qt::DisplayRole, text);
            item->setData(Qt::UserRole, value);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return item;
        };
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(key)));
        table->setItem(row, 1, number(total.Lines, QString::number(total.Lines)));
        table->setItem(row, 2, number(total.Hours, PreviewNumber(total.Hours)));
        table->setItem(row, 3, number(total.Amount, PreviewNumber(total.Amount)));
        ++row;
    }
    // Sorting is switched on only after every item is set: with sorting on, QTableWidget may move
    // a row while its cells are still being filled.
    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::AscendingOrder);  // by code, as listed, until a title is clicked
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QTableWidget* ProblemsTable(const TImportProblems& problems, QWidget* parent) {
    auto* table = new QTableWidget(0, 6, parent);
    table->setHorizontalHeaderLabels({"Kind", "Employee", "Name", "Date", "Where", "Problem"});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(true);
    // Rows come grouped by severity, errors first, then warnings, then notes, each group in the
    // order of Items().
    for (TProblemSeverity severity :
         {TProblemSeverity::Error, TProblemSeverity::Warning, TProblemSeverity::Note})
        for (const TImportProblem& problem : problems.Items()) {
            if (problem.Severity != severity) continue;
            const int row = table->rowCount();
            table->insertRow(row);
            std::string what = problem.What;
            // A problem seen on several lines shows its count, e.g. 3 occurrences gives "Missing
            // rate (3 lines)".
            if (problem.Occurrences > 1) what += Format(" (%d lines)", problem.Occurrences);
            const std::string cells[] = {SeverityName(severity), problem.EECode, problem.Name,
                                         problem.Date,           problem.Where,  what};
            // The whole problem in one sentence: the pane is narrow beside the lines.
            const QString text = QString::fromStdString(ProblemText(problem));
            // Every cell of the row carries the full sentence as its tooltip; the frame's
            // selection handler reads column 0's tooltip to fill the detail label.
            for (int column = 0; column < 6; ++column) {
                auto* item = new QTableWidgetItem(QString::fromStdString(cells[column]));
                item->setToolTip(text);
                table->setItem(row, column, item);
            }
        }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

}  // namespace

// Fixed notation with two decimals, e.g. 1234.5 gives "1234.50"; used for the grid, the totals and
// the summary line.
QString PreviewNumber(double value) {
    return QString::number(value, 'f', 2);
}

// Employee codes are trimmed before keying, so " 12" and "12" add into one total, while E/D codes
// are used as they are.
TImportPreview TImportPreview::Build(TTimeClockRecs lines, TImportProblems problems) {
    TImportPreview preview;
    preview.Lines = std::move(lines);
    preview.Problems = std::move(problems);
    for (const TTimeClockRec& line : preview.Lines) {
        Add(preview.ByEmployee[Trim(line.EECode)], line);
        Add(preview.ByEDCode[line.EDCode], line);
        Add(preview.Total, line);
    }
    return preview;
}

// A header row from Captions, then one row per line with CellText for each column, so missing
// numbers and dates are written as empty fields.
std::string TImportPreview::ToCsv() const {
    std::string out;
    TCSWriter writer(out);
    for (const QString& caption : TImportPreviewModel::Captions())
        writer.AddValue(caption.toStdString());
    writer.EndRow();
    for (const TTimeClockRec& line : Lines) {
        for (int column = 0; column < cCount; ++column) writer.AddValue(CellText(line, column));
        writer.EndRow();
    }
    return out;
}

TImportPreviewModel::TImportPreviewModel(const TTimeClockRecs& lines, QObject* parent)
    : QAbstractTableModel(parent), lines_(lines) {}

QStringList TImportPreviewModel::Captions() {
    return {"Employee", "Name", "E/D code", "Hours",     "Amount",
            "Rate",     "Date", "Division", "Branch",    "Department",
            "Team",     "Job",  "Shift",    "Rate code", "W/C code"};
}

int TImportPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int TImportPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cCount;
}

// Display text comes from CellText; under Qt::UserRole the hours, amount and rate columns give
// their raw number (an invalid QVariant when absent) and the others give the text. at() throws for
// a row past the end.
QVariant TImportPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TTimeClockRec& line = lines_.at(static_cast<size_t>(index.row()));
    const int column = index.column();
    const bool numeric = column == cHours || column == cAmount || column == cRate;
    if (role == Qt::DisplayRole) return QString::fromStdString(CellText(line, column));
    if (role == Qt::UserRole) {
        if (numeric) {
            const auto& value = column == cHours    ? line.Hours
                                : column == cAmount ? line.Amount
                                                    : line.Rate;
            return value ? QVariant(*value) : QVariant();
        }
        return QString::fromStdString(CellText(line, column));
    }
    if (role == Qt::TextAlignmentRole && numeric)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // QStringList::value gives an empty string for a section beyond the captions.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Captions().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// A horizontal splitter holds, on the left, a vertical splitter with the lines grid above and the
// two totals tables side by side below (3:2), and on the right the problems pane (3:2 again).
TImportPreviewFrm::TImportPreviewFrm(TImportPreview preview, const QString& periodText,
                                     QWidget* parent)
    : TDialogBase(parent), preview_(std::move(preview)) {
    setObjectName("ImportPreviewFrm");
    setWindowTitle("Preview import");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The two-argument arg fills %3 with the total hours and %4 with the total amount.
    auto* header = new QLabel(
        QString("%1 - %2 lines, %3 hours, amount %4")
            .arg(periodText)
            .arg(preview_.Lines.size())
            .arg(PreviewNumber(preview_.Total.Hours), PreviewNumber(preview_.Total.Amount)),
        this);
    header->setObjectName("PreviewSummary");
    layout->addWidget(header);
    auto* beside = new QSplitter(Qt::Horizontal, this);
    auto* splitter = new QSplitter(Qt::Vertical, beside);
    model_ = new TImportPreviewModel(preview_.Lines, this);
    grid_ = new TSortedGrid(splitter);
    grid_->setObjectName("PreviewLines");
    grid_->SetSourceModel(model_);
    grid_->resizeColumnsToContents();
    auto* totals = new QSplitter(Qt::Horizontal, splitter);
    byEmployee_ = TotalsTable("Employee", preview_.ByEmployee, totals);
    byEmployee_->setObjectName("EmployeeTotals");
    byEDCode_ = TotalsTable("E/D code", preview_.ByEDCode, totals);
    byEDCode_->setObjectName("EDCodeTotals");
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* problemsBox = new QWidget(beside);
    auto* problemsLayout = new QVBoxLayout(problemsBox);
    problemsLayout->setContentsMargins(0, 0, 0, 0);
    const TImportProblems& problems = preview_.Problems;
    // With any error the caption warns that nothing would be sent; with no problems at all it
    // reads "Problems: none".
    auto* problemsCaption = new QLabel(
        QString::fromStdString(problems.Empty()
                                   ? std::string("Problems: none")
                                   : "Problems: " + problems.Summary() +
                                         (problems.HasErrors() ? " - nothing would be sent" : "")),
        problemsBox);
    problemsCaption->setObjectName("ProblemsSummary");
    problemsCaption->setWordWrap(true);
    problemsLayout->addWidget(problemsCaption);
    problems_ = ProblemsTable(problems, problemsBox);
    problems_->setObjectName("PreviewProblems");
    problemsLayout->addWidget(problems_, 1);
    // The chosen problem in full, wrapped: its columns do not fit beside the lines.
    problemDetail_ = new QLabel(problemsBox);
    problemDetail_->setObjectName("ProblemDetail");
    problemDetail_->setWordWrap(true);
    problemDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemsLayout->addWidget(problemDetail_);
    // currentCellChanged passes the new row first; row -1 (no current row) clears the detail
    // label.
    connect(problems_, &QTableWidget::currentCellChanged, this, [this](int row) {
        QTableWidgetItem* item = row >= 0 ? problems_->item(row, 0) : nullptr;
        problemDetail_->setText(item ? item->toolTip() : QString());
    });
    // Making the first problem current fires the handler above, so the detail label is filled when
    // the window opens.
    if (problems_->rowCount() > 0) problems_->setCurrentCell(0, 0);
    beside->setStretchFactor(0, 3);
    beside->setStretchFactor(1, 2);
    // Room for the problems when there are any; the lines take the rest.
    beside->setSizes(problems.Empty() ? QList<int>{760, 200} : QList<int>{560, 400});
    layout->addWidget(beside, 1);
    auto* buttons = new QHBoxLayout();
    auto* save = new QPushButton("&Save as CSV...", this);
    save->setObjectName("SaveCsvButton");
    // With no lines there is nothing to export beyond the header, so the button starts disabled.
    save->setEnabled(!preview_.Lines.empty());
    buttons->addWidget(save);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TImportPreviewFrm::AskAndSaveCsv);
    resize(960, 560);
    setMinimumSize(640, 400);
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open,
// short write or failed commit leaves an existing file as it was and throws with Qt's error text.
void TImportPreviewFrm::SaveCsv(const std::string& fileName) const {
    QSaveFile file(QString::fromStdString(fileName));
    const std::string text = preview_.ToCsv();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit())
        throw EqzException(
            Format("Cannot write %s: %s", fileName, file.errorString().toStdString()));
}

// Cancelling the dialog gives an empty name and nothing is written; a write failure is shown in a
// message box instead of escaping the slot.
void TImportPreviewFrm::AskAndSaveCsv() {
    QString name = QFileDialog::getSaveFileName(this, "Save preview as...",
                                                QDir::home().filePath("timeclock-import.csv"),
                                                "CSV files (*.csv);;All files (*)");
    if (name.isEmpty()) return;
    try {
        SaveCsv(name.toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), e.what());
    }
}
