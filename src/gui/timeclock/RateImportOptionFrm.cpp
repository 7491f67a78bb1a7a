/*
 * Shows four exclusive radio buttons under "Pay rates" whose button-group ids 0 to 3 are the rate
 * import values, so getting or setting a value means reading or checking a button by id. Operator
 * clicks are passed on as Changed; SetValue and Clear check buttons without emitting it.
 */
#include "gui/timeclock/RateImportOptionFrm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/Exceptions.h"

namespace {
const char* const kUnit = "RateImportOptionFrm";
}

TRateImportOptionFrm::TRateImportOptionFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("RateImportOptionFrm");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox("Pay rates", this);
    outer->addWidget(box);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(1);
    layout->setContentsMargins(6, 4, 6, 4);
    group_ = new QButtonGroup(this);
    const char* captions[] = {"Use Swipeclock rates", "Use Velmora D/B/D/T rate override",
                              "Use Velmora employee pay rates", "Use Velmora E/D rate override"};
    for (int value = 0; value < 4; ++value) {
        auto* button = new QRadioButton(captions[value], box);
        button->setObjectName(QString("RateImport%1").arg(value));
        // The id given here is the value GetValue returns, so checking the third caption gives 2.
        group_->addButton(button, value);
        layout->addWidget(button);
    }
    connect(group_, &QButtonGroup::idClicked, this, &TRateImportOptionFrm::Changed);
}

void TRateImportOptionFrm::Clear() {
    // An exclusive group keeps one button checked, so exclusivity is lifted while all are
    // unchecked and then restored; checkedId is then -1 and HasValue false.
    group_->setExclusive(false);
    for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
    group_->setExclusive(true);
}

void TRateImportOptionFrm::SetValue(int value) {
    QZ_ASSERT(kUnit, value >= 0 && value <= 3);
    // The assert keeps value inside the four ids, so button(value) finds a button.
    group_->button(value)->setChecked(true);
}

int TRateImportOptionFrm::GetValue() const {
    // checkedId is -1 when nothing is checked, which the assert rejects; callers check HasValue
    // first.
    const int value = group_->checkedId();
    QZ_ASSERT(kUnit, value >= 0 && value <= 3);
    return value;
}

bool TRateImportOptionFrm::HasValue() const {
    return group_->checkedId() >= 0;
}

QRadioButton* TRateImportOptionFrm::Item(int value) const {
    return qobject_cast<QRadioButton*>(group_->button(value));
}
