/*
 * Lets the operator filter employees by nothing, branch (location) or department, picking codes in
 * a TMultipleChoiceFrm whose lists come from the employees' locations and departments. filter_
 * holds both code sets, while the chooser shows only one kind at a time, recorded in shownKind_.
 * Before the kind changes, ReadChooser saves the shown kind's choices into filter_, and
 * RefreshChooser then fills the chooser for the checked kind from filter_. GetEEFilter lays the
 * shown chooser's selection over filter_, so the set of the kind not shown comes from filter_
 * unchanged.
 */
#include "gui/timeclock/SwipeClockEEFilterFrm.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/TextUtils.h"
#include "gui/timeclock/MultipleChoiceFrm.h"

// Used for the chooser's headers: "branch" gives "branches" and "department" gives "departments".
QString PluralOf(const QString& word) {
    for (const char* ending : {"o", "s", "ch", "sh", "x"})
        if (word.endsWith(ending)) return word + "es";
    if (word.endsWith('y')) return word.left(word.size() - 1) + "ies";
    return word + "s";
}

namespace {
// removeDuplicates compares case-sensitively, so codes are upper-cased before they get here and
// "a01" and "A01" become one.
QStringList SortedUnique(QStringList items) {
    items.removeDuplicates();
    items.sort();
    return items;
}
}  // namespace

TSwipeClockEEFilterFrm::TSwipeClockEEFilterFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("SwipeClockEEFilterFrm");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox("Employee filter", this);
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    auto* radios = new QVBoxLayout();
    radios->setSpacing(2);
    const char* captions[] = {"No filtering", "Branch (Location)", "Department"};
    for (int kind = 0; kind < 3; ++kind) {
        kinds_[kind] = new QRadioButton(captions[kind], group);
        kinds_[kind]->setObjectName(QString("FilterKind%1").arg(kind));
        radios->addWidget(kinds_[kind]);
        connect(kinds_[kind], &QRadioButton::clicked, this, [this] {
            // ReadChooser must run before filter_.Kind and the chooser change: it reads the
            // chooser under shownKind_, the kind still on show, so switching from branch to
            // department keeps the branch choices in filter_.
            ReadChooser();
            filter_.Kind = CheckedKind();
            RefreshChooser();
            emit Changed();
        });
    }
    kinds_[0]->setChecked(true);
    chooser_ = new TMultipleChoiceFrm(group);
    layout->addLayout(radios);
    layout->addWidget(chooser_, 1);
    connect(chooser_, &TMultipleChoiceFrm::Moved, this, [this] {
        ReadChooser();
        emit Changed();
    });
    RefreshChooser();
}

void TSwipeClockEEFilterFrm::SetBranchAndDepartmentCodes(const TXMLNewDataSet* employees) {
    QStringList branches, departments;
    if (employees)
        for (int i = 0; i < employees->Count(); ++i) {
            TXMLEmployees employee = employees->Employees(i);
            // Codes are trimmed and upper-cased, and blank ones are skipped.
            std::string location = UpperCase(Trim(employee.Location()));
            std::string department = UpperCase(Trim(employee.Department()));
            if (!location.empty()) branches << QString::fromStdString(location);
            if (!department.empty()) departments << QString::fromStdString(department);
        }
    branches_ = SortedUnique(branches);
    departments_ = SortedUnique(departments);
    RefreshChooser();
}

void TSwipeClockEEFilterFrm::SetEEFilter(const TSwipeClockEEFilter& filter) {
    filter_ = filter;
    // An out-of-range Kind shows as No filtering; GetEEFilter replaces filter_.Kind with the
    // checked kind.
    kinds_[filter.Kind >= 0 && filter.Kind <= 2 ? filter.Kind : 0]->setChecked(true);
    RefreshChooser();
}

TSwipeClockEEFilter TSwipeClockEEFilterFrm::GetEEFilter() const {
    TSwipeClockEEFilter filter = filter_;
    filter.Kind = CheckedKind();
    TStringSet chosen;
    for (const QString& item : chooser_->SelectedItems()) chosen.Add(Trim(item.toStdString()));
    // Only the kind on show is read from the chooser; with No filtering both sets come from
    // filter_ as they are.
    if (shownKind_ == 1) filter.BranchCodes = chosen;
    if (shownKind_ == 2) filter.DepartmentCodes = chosen;
    return filter;
}

bool TSwipeClockEEFilterFrm::IsValid() const {
    // A branch or department filter needs at least one selected code, and a disabled frame is
    // never valid.
    return isEnabled() && (CheckedKind() == 0 || !chooser_->SelectedItems().isEmpty());
}

void TSwipeClockEEFilterFrm::Clear() {
    filter_ = TSwipeClockEEFilter();
    branches_.clear();
    departments_.clear();
    kinds_[0]->setChecked(true);
    RefreshChooser();
}

int TSwipeClockEEFilterFrm::CheckedKind() const {
    for (int kind = 0; kind < 3; ++kind)
        if (kinds_[kind]->isChecked()) return kind;
    return 0;
}

void TSwipeClockEEFilterFrm::ReadChooser() {
    TSwipeClockEEFilter current = GetEEFilter();
    filter_.BranchCodes = current.BranchCodes;
    filter_.DepartmentCodes = current.DepartmentCodes;
}

void TSwipeClockEEFilterFrm::RefreshChooser() {
    const int kind = CheckedKind();
    shownKind_ = kind;
    if (kind == 0) {
        // With kind 0 the chooser is emptied and disabled, and shownKind_ 0 makes GetEEFilter take
        // nothing from it.
        chooser_->ClearLists();
        chooser_->setEnabled(false);
        return;
    }
    // The lists hold only codes found among the employees, so a stored code missing from them is
    // shown in neither list and is left out of the set when GetEEFilter next reads this kind.
    const QStringList& all = kind == 1 ? branches_ : departments_;
    const TStringSet& codes = kind == 1 ? filter_.BranchCodes : filter_.DepartmentCodes;
    const QString word = kind == 1 ? "branch" : "department";
    QStringList available, selected;
    for (const QString& item : all)
        (codes.Contains(Trim(item.toStdString())) ? selected : available) << item;
    chooser_->Setup("Available " + PluralOf(word), "Selected " + PluralOf(word), available,
                    selected);
    chooser_->setEnabled(true);
}
