/*
 * TVelmoraDsFrm shows one named table of TVelData in a sorted grid through a TMemTableModel. It
 * redraws after every company change the data reports and moves the table's current record when
 * the operator picks a grid row. TVelmoraPrPrBatchFrm puts a payroll grid over TMP_PR and a batch
 * grid over PR_BATCH side by side in a splitter. A payroll row change redraws the batch grid
 * before emitting SelectionChanged; a batch row change emits SelectionChanged directly.
 */
#include "gui/payroll/VelmoraDsFrm.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include "common/Exceptions.h"
#include "gui/payroll/SortedGrid.h"
#include "payroll/VelData.h"

TVelmoraDsFrm::TVelmoraDsFrm(const QString& caption, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    caption_ = new QLabel(caption, this);
    caption_->setObjectName("CaptionPanel");
    caption_->setFrameShape(QFrame::StyledPanel);
    caption_->setMargin(3);
    QFont font = caption_->font();
    font.setBold(true);
    caption_->setFont(font);
    grid_ = new TSortedGrid(this);
    model_ = new TMemTableModel(this);
    grid_->SetSourceModel(model_);
    grid_->setEnabled(false);
    layout->addWidget(caption_);
    layout->addWidget(grid_, 1);
    // The grid reports the row in unsorted table order. The table moves only when connected and
    // only when that row differs from RecNo, so selecting the record that is already current moves
    // nothing and emits nothing. The model holds a const pointer, but the table belongs to the
    // data and is changed here.
    connect(grid_, &TSortedGrid::CurrentSourceRowChanged, this, [this](int row) {
        if (!model_->Table() || !data_ || !data_->Connected()) return;
        auto& table = const_cast<TMemTable&>(*model_->Table());
        if (row != table.RecNo()) {
            table.MoveTo(row);
            emit CurrentRowMoved();
        }
    });
}

TVelmoraDsFrm::~TVelmoraDsFrm() {
    if (data_) data_->Unadvise(this);
}

// Stores the table name and columns, subscribes to company changes, then shows the table at once.
void TVelmoraDsFrm::Init(TVelData& data, const std::string& tableName,
                         std::vector<TGridColumn> columns) {
    data_ = &data;
    tableName_ = tableName;
    columns_ = std::move(columns);
    data.Advise(this, [this](TVelData&, const TNullableVelCompanyDef&,
                             const TNullableVelCompanyDef&) { UpdateView(); });
    UpdateView();
}

void TVelmoraDsFrm::UpdateView() {
    const TMemTable* table = nullptr;
    if (data_ && data_->Connected()) {
        try {
            // GetDS throws EqzException for a table that is not available. The grid then shows no
            // table instead of failing.
            table = &data_->GetDS(tableName_);
        } catch (const EqzException&) {
            table = nullptr;  // a per-client table not fetched (yet)
        }
    }
    // A new table pointer needs SetTable to rebuild the columns; the same table only needs its
    // rows read again.
    if (table != model_->Table())
        model_->SetTable(table, columns_);
    else
        model_->Refresh();
    grid_->setEnabled(data_ && data_->Connected());
    // The grid follows the table's current record, unless the table is missing or empty.
    if (table && !table->IsEmpty()) grid_->SelectSourceRow(table->RecNo());
    // Sized to the contents, then the last column takes the rest again (setting the stretch
    // anew is what makes the header apply it after the resize).
    grid_->horizontalHeader()->setStretchLastSection(false);
    grid_->resizeColumnsToContents();
    grid_->horizontalHeader()->setStretchLastSection(true);
}

TVelmoraPrPrBatchFrm::TVelmoraPrPrBatchFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("VelmoraPrPrBatchFrm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    payrolls_ = new TVelmoraDsFrm("Payrolls", splitter_);
    payrolls_->setObjectName("PayrollsFrm");
    batches_ = new TVelmoraDsFrm("Batches", splitter_);
    batches_->setObjectName("BatchesFrm");
    splitter_->addWidget(payrolls_);
    splitter_->addWidget(batches_);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);
    connect(payrolls_, &TVelmoraDsFrm::CurrentRowMoved, this, [this] {
        batches_->UpdateView();
        emit SelectionChanged();
    });
    connect(batches_, &TVelmoraDsFrm::CurrentRowMoved, this,
            &TVelmoraPrPrBatchFrm::SelectionChanged);
}

void TVelmoraPrPrBatchFrm::Init(TVelData& data) {
    payrolls_->Init(data, "TMP_PR",
                    {{"Check Date", "CHECK_DATE"},
                     {"Run Number", "RUN_NUMBER"},
                     {"Type", "PAYROLL_TYPE"},
                     {"Status", "STATUS"},
                     {"Internal Pr#", "PR_NBR"}});
    batches_->Init(data, "PR_BATCH",
                   {{"Period Begin Date", "PERIOD_BEGIN_DATE"},
                    {"Period End Date", "PERIOD_END_DATE"},
                    {"Batch", "PR_BATCH_NBR"}});
}

// Splits the width evenly around the handle on every resize: a width of 805 with a 5-pixel handle
// gives 400 and 400. Any width the operator dragged is replaced at the next resize.
void TVelmoraPrPrBatchFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The payroll grid takes half of the width beside the splitter handle.
    const int left = (width() - splitter_->handleWidth()) / 2;
    splitter_->setSizes({left, width() - splitter_->handleWidth() - left});
}
