/*
 * Builds the "Labor mapping" group: eight item frames, each a caption beside a drop-down filled
 * from identifier=caption definition lines, so each labor field can be mapped to one chosen
 * identifier. Each item keeps its identifiers in a vector parallel to its combo entries: the combo
 * index picks the identifier GetSwField returns, and SetSwField searches the identifiers to set
 * the index. The group passes SetFieldDefinitions and Clear to every item, reads and writes a
 * TSwipeClockLaborMapping in a fixed field order from Division to W/C Code, and forwards each
 * item's Changed as its own.
 */
#include "gui/timeclock/LaborMappingFrm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "common/TextUtils.h"

// A line with no "=" serves as both identifier and caption; otherwise it is split at the first "="
// only, so "JOB=Job=Code" gives "JOB" and "Job=Code", and "=Nothing" gives an empty identifier
// captioned "Nothing".
std::pair<std::string, std::string> SplitDefinition(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return {line, line};
    return {line.substr(0, eq), line.substr(eq + 1)};
}

TSwipeclockLaborMappingItemFrm::TSwipeclockLaborMappingItemFrm(const QString& caption,
                                                               QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, this);
    // Every label is as wide as the longest caption plus 4 pixels, so the drop-downs line up in
    // each column.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("  Department Field: ") + 4);
    cbFields = new QComboBox(this);
    cbFields->setObjectName("cbFields");
    cbFields->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbFields->setMinimumContentsLength(7);
    cbFields->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(label);
    layout->addWidget(cbFields, 1);
    // The first list has one entry with an empty identifier, so a fresh item reports "" from
    // GetSwField.
    SetFieldDefinitions({"=Nothing"});
    // activated fires only on an operator's choice, so Changed reports edits and not the setters'
    // programmatic index changes.
    connect(cbFields, &QComboBox::activated, this, &TSwipeclockLaborMappingItemFrm::Changed);
}

std::string TSwipeclockLaborMappingItemFrm::GetSwField() const {
    const int index = cbFields->currentIndex();
    // The combo and identifiers_ are filled together in SetFieldDefinitions, so any valid index is
    // in range; an empty combo gives -1 and so "".
    return index < 0 ? std::string() : identifiers_.at(static_cast<size_t>(index));
}

void TSwipeclockLaborMappingItemFrm::SetSwField(const std::string& spec) {
    const std::string wanted = Trim(spec);
    // When no identifier matches, index 0 is chosen, the first definition line.
    int chosen = 0;
    for (size_t i = 0; i < identifiers_.size(); ++i)
        if (SameText(identifiers_[i], wanted)) {
            chosen = static_cast<int>(i);
            break;
        }
    QSignalBlocker block(cbFields);
    cbFields->setCurrentIndex(identifiers_.empty() ? -1 : chosen);
}

void TSwipeclockLaborMappingItemFrm::SetFieldDefinitions(
    const std::vector<std::string>& definitions) {
    // The current choice is kept across the refill and found again by identifier; if the new
    // definitions lack it, SetSwField falls back to the first line. Before anything is loaded the
    // previous choice counts as "".
    const std::string current = identifiers_.empty() ? std::string() : GetSwField();
    QSignalBlocker block(cbFields);
    cbFields->clear();
    identifiers_.clear();
    for (const std::string& line : definitions) {
        auto [id, caption] = SplitDefinition(line);
        identifiers_.push_back(id);
        cbFields->addItem(QString::fromStdString(caption));
    }
    SetSwField(current);
}

TSwipeclockLaborMappingFrm::TSwipeclockLaborMappingFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("LaborMappingFrm");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox("Labor mapping", this);
    outer->addWidget(group);
    auto* layout = new QGridLayout(group);
    layout->setVerticalSpacing(2);
    layout->setContentsMargins(6, 4, 6, 4);
    const char* captions[] = {
        "  Division Field: ", "  Branch Field: ", "  Department Field: ", "  Team Code Field: ",
        "  Job Field: ",      "  Shift Field: ",  "  Rate Code Field: ",  "  W/C Code Field: "};
    int index = 0;
    for (const char* caption : captions) {
        auto* item = new TSwipeclockLaborMappingItemFrm(caption, group);
        item->setObjectName(QString("LaborItem%1").arg(index));
        // Two columns of four keep the group low enough for the smallest window.
        layout->addWidget(item, index % 4, index / 4);
        items_.push_back(item);
        connect(item, &TSwipeclockLaborMappingItemFrm::Changed, this,
                &TSwipeclockLaborMappingFrm::Changed);
        ++index;
    }
}

void TSwipeclockLaborMappingFrm::Clear() {
    for (auto* item : items_) item->SetSwField("");
}

void TSwipeclockLaborMappingFrm::SetFieldDefinitions(const std::vector<std::string>& definitions) {
    for (auto* item : items_) item->SetFieldDefinitions(definitions);
}

void TSwipeclockLaborMappingFrm::SetLaborMapping(const TSwipeClockLaborMapping& m) {
    // DatabaseType has no widget; it is kept so GetLaborMapping hands it back unchanged.
    databaseType_ = m.DatabaseType;
    // This order must match the captions in the constructor, since item i shows spec i; both lists
    // hold eight entries.
    const std::string* specs[] = {&m.DivisionField, &m.BranchField,  &m.DepartmentField,
                                  &m.TeamField,     &m.JobField,     &m.ShiftField,
                                  &m.RateCodeField, &m.WorkCompField};
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->SetSwField(*specs[i]);
}

TSwipeClockLaborMapping TSwipeclockLaborMappingFrm::GetLaborMapping() const {
    TSwipeClockLaborMapping m;
    m.DatabaseType = databaseType_;
    std::string* specs[] = {&m.DivisionField, &m.BranchField, &m.DepartmentField, &m.TeamField,
                            &m.JobField,      &m.ShiftField,  &m.RateCodeField,   &m.WorkCompField};
    for (size_t i = 0; i < items_.size(); ++i) *specs[i] = items_[i]->GetSwField();
    return m;
}
