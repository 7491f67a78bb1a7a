/*
 * Shows one grid row per numeric prompt definition, each with a drop-down of the company's E/D
 * codes, and turns the choices into and out of VARIABLE=EDCODE mapping text. Init comes first: it
 * takes ownership of the E/D table and stores the definitions and the drop-down choices.
 * SetNumericMapping then builds rows_ from the definitions and the parsed mapping, and Rebuild
 * recreates the grid from rows_. Drop-down changes write back into rows_, which GetNumericMapping
 * reads; Clear drops everything, after which Init may be called again.
 */
#include "gui/timeclock/NumericMappingFrm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "gui/timeclock/LaborMappingFrm.h"
#include "payroll/MemTable.h"

namespace {
const char* const kUnit = "NumericMappingFrm";

// Gives "" when the table has no such field or the cell is null, else the trimmed text.
std::string Text(const TMemTable& table, int row, const char* field) {
    const int index = table.FindField(field);
    if (index < 0 || table.Value(row, index).IsNull()) return {};
    return Trim(table.Value(row, index).AsText());
}
}  // namespace

TSwipeclockNumericMappingFrm::TSwipeclockNumericMappingFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("NumericMappingFrm");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox("Numeric mapping", this);
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    grid_ = new QTableWidget(0, 2, group);
    grid_->setObjectName("NumericMappingGrid");
    grid_->setHorizontalHeaderLabels({"Prompt", "E/D"});
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 10);
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, grid_->fontMetrics().horizontalAdvance('M') * 10);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setMinimumHeight(80);
    layout->addWidget(grid_);
}

TSwipeclockNumericMappingFrm::~TSwipeclockNumericMappingFrm() = default;

void TSwipeclockNumericMappingFrm::Init(std::unique_ptr<TMemTable> edCodes,
                                        const std::vector<std::string>& definitions) {
    QZ_ASSERT(kUnit, !edCodes_);
    edCodes_ = std::move(edCodes);
    definitions_ = definitions;
    choices_.clear();
    // Choice 0 is the empty code with a blank caption, meaning no E/D; Rebuild also uses index 0
    // as its "no match" start.
    choices_.push_back({"", QString()});
    if (edCodes_)
        for (int row = 0; row < edCodes_->RowCount(); ++row) {
            std::string code = Text(*edCodes_, row, "Custom_E_D_Code_Number");
            std::string shown = Text(*edCodes_, row, "CODE_AND_DESCRIPTION");
            // Table rows without a code are skipped, and a row with no description shows its code
            // instead.
            if (!code.empty())
                choices_.push_back({code, QString::fromStdString(shown.empty() ? code : shown)});
        }
}

void TSwipeclockNumericMappingFrm::SetNumericMapping(const TSwipeClockNumericMapping& mapping) {
    const auto items = ParseNumericMapping(mapping);
    rows_.clear();
    // Rows follow the definitions, not the mapping, so a mapped variable with no definition line
    // gets no row and does not reach GetNumericMapping.
    for (const std::string& line : definitions_) {
        auto [id, caption] = SplitDefinition(line);
        std::string code;
        FindNumericMapping(items, id, code);
        rows_.push_back({id, caption, Trim(code)});
    }
    Rebuild();
}

TSwipeClockNumericMapping TSwipeclockNumericMappingFrm::GetNumericMapping() const {
    std::vector<std::string> lines;
    for (const TRow& row : rows_)
        if (!row.EDCode.empty()) lines.push_back(row.Variable + "=" + row.EDCode);
    return JoinStrings(lines, "\r\n");
}

void TSwipeclockNumericMappingFrm::Clear() {
    rows_.clear();
    definitions_.clear();
    choices_.clear();
    edCodes_.reset();
    // With no rows, Rebuild leaves an empty grid.
    Rebuild();
}

void TSwipeclockNumericMappingFrm::SetRowCode(int row, const std::string& edCode) {
    auto* combo = qobject_cast<QComboBox*>(grid_->cellWidget(row, 1));
    if (!combo) return;
    for (size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].first == edCode) combo->setCurrentIndex(static_cast<int>(i));
}

void TSwipeclockNumericMappingFrm::Rebuild() {
    grid_->clearContents();
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int row = static_cast<int>(i);
        auto* prompt = new QTableWidgetItem(QString::fromStdString(rows_[i].Caption));
        prompt->setToolTip(QString::fromStdString(rows_[i].Variable));
        grid_->setItem(row, 0, prompt);
        auto* combo = new QComboBox(grid_);
        // A row with an empty code stays on choice 0, the blank entry.
        int current = 0;
        for (size_t c = 0; c < choices_.size(); ++c) {
            combo->addItem(choices_[c].second);
            if (choices_[c].first == rows_[i].EDCode) current = static_cast<int>(c);
        }
        if (current == 0 && !rows_[i].EDCode.empty()) {
            // A code the company no longer has: shown as it is, kept until changed.
            combo->addItem(QString::fromStdString(rows_[i].EDCode));
            current = combo->count() - 1;
        }
        combo->setCurrentIndex(current);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            // Indexes past choices_, such as the extra entry for an unknown code, leave the row's
            // code as it was.
            if (index >= 0 && static_cast<size_t>(index) < choices_.size())
                rows_[i].EDCode = choices_[static_cast<size_t>(index)].first;
            emit Changed();
        });
        grid_->setCellWidget(row, 1, combo);
    }
}
