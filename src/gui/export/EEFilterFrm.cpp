/*
 * Implements the employee filter frame and its four parts: two code list filters, the
 * salary/hourly filter and the D/B/D/T filter. Each part has its own set and get, a Check that
 * throws an EqzException on an incomplete choice, and a Clear; TEeFilterFrm forwards Init,
 * GetFilter, Check and ClearAndDisable to the parts in order and relays each part's ChangedByUser
 * as its own. Changes made from code run inside TUpdateScope, and ItemChanged checks Updating() to
 * tell them from the operator's edits.
 */
#include "gui/export/EEFilterFrm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "payroll/MemTable.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelData.h"
#include "timeclock/export/PlannedActions.h"

namespace {

// The entries of a code table: "name<TAB>code" separated by line breaks.
std::vector<std::pair<std::string, std::string>> CodeTableEntries(const std::string& table) {
    // Example: "Active\tA\r\nTerm\tT\n" gives ("Active","A") and ("Term","T"); the empty piece
    // between \r and \n is skipped, a line without a tab serves as both name and code, and only
    // the first tab splits, so "a\tb\tc" gives ("a","b\tc").
    std::vector<std::pair<std::string, std::string>> entries;
    std::string line;
    auto flush = [&] {
        if (line.empty()) return;
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            entries.emplace_back(line, line);
        else
            entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        line.clear();
    };
    for (char c : table) {
        if (c == '\r' || c == '\n')
            flush();
        else
            line += c;
    }
    // Picks up a last line that has no trailing break.
    flush();
    return entries;
}

QGroupBox* MakeGroup(QWidget* owner, const QString& caption, QWidget* content) {
    // The new layout is installed on owner, so owner must not already have one.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(caption, owner);
    outer->addWidget(group);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(content);
    return group;
}

}  // namespace

// ---- TCodesFilterFrm

TCodesFilterFrm::TCodesFilterFrm(QWidget* parent) : TOptionsBaseFrm(parent) {
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    filter_ = new QCheckBox("Filter", content);
    filter_->setObjectName("Filter");
    list_ = new QListWidget(content);
    list_->setObjectName("Codes");
    layout->addWidget(filter_);
    layout->addWidget(list_, 1);
    group_ = MakeGroup(this, QString(), content);
    // clicked fires only for the operator's clicks, so FilterClicked does not run when the box is
    // set from code; toggled fires in both cases.
    connect(filter_, &QCheckBox::clicked, this, &TCodesFilterFrm::FilterClicked);
    connect(filter_, &QCheckBox::toggled, this, &TOptionsBaseFrm::DoChangeByUser);
    connect(list_, &QListWidget::itemChanged, this, &TCodesFilterFrm::ItemChanged);
}

void TCodesFilterFrm::Configure(const std::string& codeTable, const std::string& caption) {
    TUpdateScope scope(*this);
    caption_ = caption;
    group_->setTitle(QString::fromStdString(caption));
    list_->clear();
    codes_.clear();
    for (const auto& [name, code] : CodeTableEntries(codeTable)) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), list_);
        // Items can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // codes_ runs parallel to the list: codes_[i] is the code of item i, and SetCodesFilter,
        // GetCodesFilter and Check index by row.
        codes_.push_back(code);
    }
}

void TCodesFilterFrm::SetCodesFilter(const TCodesFilter& filter) {
    TUpdateScope scope(*this);
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setCheckState(
            filter.Use && filter.Codes.Contains(codes_[i]) ? Qt::Checked : Qt::Unchecked);
    filter_->setChecked(filter.Use);
}

TCodesFilter TCodesFilterFrm::GetCodesFilter() const {
    TCodesFilter filter;
    filter.Use = filter_->isChecked();
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) filter.Codes.Add(codes_[i]);
    return filter;
}

void TCodesFilterFrm::Check() const {
    if (!filter_->isChecked()) return;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) return;
    // The message is built from the caption and its lowercase plural.
    throw EqzException(
        Format("%s filter is enabled but no %s selected", caption_, LowerCase(PluralOf(caption_))));
}

void TCodesFilterFrm::Clear() {
    TUpdateScope scope(*this);
    filter_->setChecked(false);
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(Qt::Unchecked);
}

void TCodesFilterFrm::ItemChanged() {
    // Skips item changes made inside an update scope (Configure, SetCodesFilter, Clear,
    // FilterClicked), so only the operator's ticks turn Filter on.
    if (Updating()) return;
    bool any = false;
    for (int i = 0; i < list_->count(); ++i)
        any = any || list_->item(i)->checkState() == Qt::Checked;
    // Ticking any item turns Filter on; unticking the last one leaves Filter on, and Check then
    // fails.
    if (any && !filter_->isChecked()) filter_->setChecked(true);
    DoChangeByUser();
}

void TCodesFilterFrm::FilterClicked(bool checked) {
    // Ticking Filter leaves the items alone; unticking it unticks every item inside a scope, so
    // ItemChanged ignores each of them and one change is reported afterwards.
    if (checked) return;
    {
        TUpdateScope scope(*this);
        for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(Qt::Unchecked);
    }
    DoChangeByUser();
}

// ---- TEESalaryFilterFrm

TEESalaryFilterFrm::TEESalaryFilterFrm(QWidget* parent) : TOptionsBaseFrm(parent) {
    auto* content = new QWidget(this);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    filter_ = new QCheckBox("Filter", content);
    filter_->setObjectName("Filter");
    salary_ = new QRadioButton("Salary", content);
    salary_->setObjectName("Salary");
    hourly_ = new QRadioButton("Hourly", content);
    hourly_->setObjectName("Hourly");
    buttons_ = new QButtonGroup(this);
    buttons_->addButton(salary_);
    buttons_->addButton(hourly_);
    layout->addWidget(filter_);
    layout->addWidget(salary_);
    layout->addWidget(hourly_);
    layout->addStretch(1);
    MakeGroup(this, "Salary/hourly", content);
    // Choosing Salary or Hourly turns Filter on.
    connect(buttons_, &QButtonGroup::buttonClicked, this, [this] {
        filter_->setChecked(true);
        DoChangeByUser();
    });
    connect(filter_, &QCheckBox::clicked, this, [this](bool checked) {
        // Unticking Filter clears the choice, so Check cannot fail later on a stale button.
        if (!checked) ClearButtons();
        DoChangeByUser();
    });
}

void TEESalaryFilterFrm::ClearButtons() {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while both are cleared.
    buttons_->setExclusive(false);
    salary_->setChecked(false);
    hourly_->setChecked(false);
    buttons_->setExclusive(true);
}

void TEESalaryFilterFrm::SetFilter(const TEESalaryFilter& filter) {
    TUpdateScope scope(*this);
    filter_->setChecked(filter.Use);
    ClearButtons();
    // With Use off both buttons stay unchecked.
    if (filter.Use) (filter.Salaried ? salary_ : hourly_)->setChecked(true);
}

TEESalaryFilter TEESalaryFilterFrm::GetFilter() const {
    TEESalaryFilter filter;
    filter.Use = filter_->isChecked();
    // Salaried is false both for Hourly and for no choice; Check tells these apart.
    filter.Salaried = salary_->isChecked();
    return filter;
}

void TEESalaryFilterFrm::Check() const {
    if (filter_->isChecked() && !salary_->isChecked() && !hourly_->isChecked())
        throw EqzException("Salary filter is enabled but neither Hourly nor Salary is selected");
}

void TEESalaryFilterFrm::Clear() {
    TUpdateScope scope(*this);
    filter_->setChecked(false);
    ClearButtons();
}

// ---- TDBDTFilterFrm

namespace {
// One shared table with no fields, so table_ always points to a table before Init and after Clear.
const TMemTable& NoDBDTRows() {
    static const TMemTable empty(std::vector<TFieldDef>{});
    return empty;
}
}  // namespace

TDBDTFilterFrm::TDBDTFilterFrm(QWidget* parent)
    : TOptionsBaseFrm(parent), table_(std::make_unique<TDBDTTable>(NoDBDTRows())) {
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout();
    filter_ = new QCheckBox("Filter", content);
    filter_->setObjectName("Filter");
    levels_ = new QComboBox(content);
    levels_->setObjectName("Level");
    levels_->setMinimumWidth(120);
    auto* levelLabel = new QLabel("D/B/D/T level", content);
    levelLabel->setBuddy(levels_);
    top->addWidget(filter_);
    top->addSpacing(12);
    top->addWidget(levelLabel);
    top->addWidget(levels_);
    top->addStretch(1);
    layout->addLayout(top);
    grid_ = new TCheckGrid(content);
    grid_->setObjectName("DBDTGrid");
    model_ = new TDBDTCheckModel(this);
    model_->SetTable(table_.get());
    grid_->SetCheckModel(model_);
    grid_->setEnabled(false);
    layout->addWidget(grid_, 1);
    MakeGroup(this, "D/B/D/T", content);
    connect(filter_, &QCheckBox::clicked, this, &TDBDTFilterFrm::FilterClicked);
    connect(filter_, &QCheckBox::toggled, this, &TOptionsBaseFrm::DoChangeByUser);
    connect(levels_, &QComboBox::currentIndexChanged, this, &TDBDTFilterFrm::LevelChanged);
    connect(model_, &TDBDTCheckModel::ChecksChanged, this, &TOptionsBaseFrm::DoChangeByUser);
}

char TDBDTFilterFrm::ChosenLevel() const {
    // Example: index 0 gives '1' and index 2 gives '3'; index -1 (nothing chosen) gives '0'.
    return levels_->currentIndex() < 0 ? '0' : static_cast<char>('1' + levels_->currentIndex());
}

void TDBDTFilterFrm::Init(const TMemTable& clone, const TDBDTFilter& filter) {
    TUpdateScope scope(*this);
    // The model keeps a plain pointer to the table, so SetTable must follow every replacement of
    // table_.
    table_ = std::make_unique<TDBDTTable>(clone);
    tableLevel_ = '0';
    table_->SetLevel('0');
    model_->SetTable(table_.get());
    const char companyLevel = TVelData::GetVelDBDTLevel(clone);
    remembered_.clear();
    // Blocked so that clearing the list and setting index -1 do not run LevelChanged while
    // remembered_ is being rebuilt.
    levels_->blockSignals(true);
    levels_->clear();
    // Example: a company level of '3' gives three entries at indices 0 to 2; a level of '0' gives
    // none.
    for (char level = '1'; level <= companyLevel; ++level)
        levels_->addItem(QString::fromStdString(LowerCase(DBDTLevelName(level))));
    levels_->setCurrentIndex(-1);
    levels_->blockSignals(false);
    // Example, company level '3': a stored filter with Use on and level '2' remembers its items
    // under '2' and picks index 1, whose LevelChanged ticks them; a stored level above '3' picks
    // '3' with no ticks, so Check fails until rows are ticked. With Use off, the index set here is
    // reset to -1 by the FilterClicked call below.
    char chosen = companyLevel;
    if (filter.Use && filter.Level <= companyLevel) {
        remembered_[filter.Level] = filter.Items;
        chosen = filter.Level;
    }
    if (chosen > '0') levels_->setCurrentIndex(chosen - '1');
    filter_->setChecked(filter.Use);
    // Called directly because setChecked does not emit clicked.
    FilterClicked(filter.Use);
}

void TDBDTFilterFrm::FilterClicked(bool checked) {
    if (!checked) levels_->setCurrentIndex(-1);
}

void TDBDTFilterFrm::RememberSelection() {
    if (tableLevel_ == '0') return;
    TDBDTFilterItems items;
    // Rows are stored as key values, not row numbers, so the ticks survive the table's change of
    // level.
    for (int row : model_->CheckedRows()) items.push_back(model_->KeyValues(row));
    remembered_[tableLevel_] = std::move(items);
}

void TDBDTFilterFrm::LevelChanged() {
    const char level = ChosenLevel();
    // Choosing a level turns Filter on.
    if (level != '0' && !filter_->isChecked()) filter_->setChecked(true);
    // Must run before tableLevel_ and the table change, so the ticks are stored under the old
    // level while its rows are still in the model.
    RememberSelection();
    tableLevel_ = level;
    table_->SetLevel(level);
    {
        TUpdateScope scope(*this);
        model_->Reset();
        for (const auto& keys : remembered_[level]) {
            // Only entries with as many key codes as the level's digit are used, e.g. two for
            // level '2'.
            if (keys.size() != static_cast<size_t>(level - '0')) continue;
            const int row = model_->LocateByKeys(keys);
            // LocateByKeys gives -1 for keys that no longer match a row; such an entry is not
            // ticked and is lost at the next RememberSelection.
            if (row >= 0) model_->SetChecked(row, true);
        }
    }
    grid_->setEnabled(level != '0');
    DoChangeByUser();
}

TDBDTFilter TDBDTFilterFrm::GetFilter() const {
    TDBDTFilter filter;
    filter.Use = filter_->isChecked();
    const char level = ChosenLevel();
    // With no level chosen the filter carries level '1' and no items.
    filter.Level = level == '0' ? '1' : level;
    if (level != '0')
        for (int row : model_->CheckedRows()) filter.Items.push_back(model_->KeyValues(row));
    return filter;
}

void TDBDTFilterFrm::Check() const {
    // Fails when Filter is ticked but no level is chosen or no row of the chosen level is ticked.
    if (filter_->isChecked() && (ChosenLevel() == '0' || model_->CheckedRows().empty()))
        throw EqzException("D/B/D/T filter is enabled but no items are selected");
}

void TDBDTFilterFrm::Clear() {
    TUpdateScope scope(*this);
    filter_->setChecked(false);
    levels_->blockSignals(true);
    levels_->clear();
    levels_->blockSignals(false);
    remembered_.clear();
    table_ = std::make_unique<TDBDTTable>(NoDBDTRows());
    tableLevel_ = '0';
    model_->SetTable(table_.get());
    // The empty grid stays disabled until a level is chosen after the next Init.
    grid_->setEnabled(false);
}

// ---- TEeFilterFrm

TEeFilterFrm::TEeFilterFrm(QWidget* parent) : TOptionsBaseFrm(parent) {
    setObjectName("EeFilterFrm");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox("Employee filter", this);
    outer->addWidget(group);
    auto* layout = new QHBoxLayout(group);
    auto* left = new QVBoxLayout();
    status_ = new TCodesFilterFrm(group);
    status_->setObjectName("StatusFilter");
    positionStatus_ = new TCodesFilterFrm(group);
    positionStatus_->setObjectName("PositionStatusFilter");
    salary_ = new TEESalaryFilterFrm(group);
    salary_->setObjectName("SalaryFilter");
    dbdt_ = new TDBDTFilterFrm(group);
    dbdt_->setObjectName("DBDTFilter");
    left->addWidget(status_, 1);
    left->addWidget(positionStatus_, 1);
    left->addWidget(salary_);
    layout->addLayout(left, 1);
    layout->addWidget(dbdt_, 2);
    for (TOptionsBaseFrm* part :
         std::initializer_list<TOptionsBaseFrm*>{status_, positionStatus_, salary_, dbdt_})
        connect(part, &TOptionsBaseFrm::ChangedByUser, this, &TOptionsBaseFrm::DoChangeByUser);
    // Configured here as well, so the lists are filled before Init runs; Init configures them
    // again.
    status_->Configure(TerminationCodeChoices(), "Status");
    positionStatus_->Configure(PositionStatusChoices(), "Position status");
    setEnabled(false);
}

void TEeFilterFrm::Init(const TMemTable& dbdtClone, const TEEFilter& filter) {
    TUpdateScope scope(*this);
    // done counts the parts already set; on failure only those are cleared, e.g. a failure in the
    // D/B/D/T Init (done 3) clears the three others.
    int done = 0;
    try {
        status_->Configure(TerminationCodeChoices(), "Status");
        status_->SetCodesFilter(filter.EEStatus);
        ++done;
        positionStatus_->Configure(PositionStatusChoices(), "Position status");
        positionStatus_->SetCodesFilter(filter.EEPositionStatus);
        ++done;
        salary_->SetFilter(filter.EESalary);
        ++done;
        dbdt_->Init(dbdtClone, filter.DBDT);
    } catch (...) {
        if (done > 0) status_->Clear();
        if (done > 1) positionStatus_->Clear();
        if (done > 2) salary_->Clear();
        throw;
    }
    // Reached only when all four parts are set; the constructor leaves the frame disabled until
    // then.
    setEnabled(true);
}

TEEFilter TEeFilterFrm::GetFilter() const {
    TEEFilter filter;
    filter.EEStatus = status_->GetCodesFilter();
    filter.EEPositionStatus = positionStatus_->GetCodesFilter();
    filter.EESalary = salary_->GetFilter();
    filter.DBDT = dbdt_->GetFilter();
    return filter;
}

void TEeFilterFrm::Check() const {
    status_->Check();
    positionStatus_->Check();
    salary_->Check();
    dbdt_->Check();
}

void TEeFilterFrm::ClearAndDisable() {
    TUpdateScope scope(*this);
    status_->Clear();
    positionStatus_->Clear();
    salary_->Clear();
    dbdt_->Clear();
    setEnabled(false);
}

TSwipeclockEEExportFilterFrm::TSwipeclockEEExportFilterFrm(QWidget* parent) : TEeFilterFrm(parent) {
    // The hidden status filter is still set by Init and read by GetFilter and Check.
    status_->setVisible(false);
}
