/*
 * Lays out the employee export options: four export boxes on the left and, on the right, two group
 * boxes and a notice label sharing one place, where the site kind decides which is visible. Every
 * box is made through AddBox, which gives it an object name and passes it to Watch. SetOptions and
 * GetOptions map the eleven option fields one to one onto the boxes, whether or not their group is
 * shown. EnableAllowClearingOptions and ShowSiteKindUnknown switch the right side; Clear unticks
 * every check box found among the children.
 */
#include "gui/export/EEExportOptionsFrm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <vector>

TEEExportOptionsFrm::TEEExportOptionsFrm(QWidget* parent) : TOptionsBaseFrm(parent) {
    setObjectName("EEExportOptionsFrm");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox("Export options", this);
    outer->addWidget(group);
    auto* layout = new QHBoxLayout(group);

    auto* left = new QVBoxLayout();
    exportSSN_ = AddBox(group, "Export SSN", "ExportSSN");
    exportRates_ = AddBox(group, "Export pay rates", "ExportRates");
    exportBranch_ = AddBox(group, "Export branch (location)", "ExportBranch");
    exportDepartment_ = AddBox(group, "Export department", "ExportDepartment");
    for (QCheckBox* box : {exportSSN_, exportRates_, exportBranch_, exportDepartment_})
        left->addWidget(box);
    left->addStretch(1);
    layout->addLayout(left, 1);

    // Both groups share one place; only one of them is visible.
    auto* right = new QVBoxLayout();
    clearingGroup_ = new QGroupBox("Allow clearing of ", group);
    clearingGroup_->setObjectName("ClearingGroup");
    auto* clearing = new QVBoxLayout(clearingGroup_);
    clearCard1_ = AddBox(clearingGroup_, "Card number 1", "AllowClearingOfCardNumber1");
    clearSupervisor_ = AddBox(clearingGroup_, "Supervisor", "AllowClearingOfSupervisor");
    clearWebPassword_ = AddBox(clearingGroup_, "Web password", "AllowClearingOfWebPassword");
    clearWebLogin_ =
        AddBox(clearingGroup_, "Web login ID (card number 2)", "AllowClearingOfWebLogin");
    for (QCheckBox* box : {clearCard1_, clearSupervisor_, clearWebPassword_, clearWebLogin_})
        clearing->addWidget(box);
    clockGroup_ = new QGroupBox("Sync to TWP ClockNumbers", group);
    clockGroup_->setObjectName("ClockNumberGroup");
    auto* clock = new QVBoxLayout(clockGroup_);
    useTimeClockNumber_ = AddBox(clockGroup_, "Time Clock Number", "UseTimeClockNumber");
    useEeAddInfo_ = AddBox(clockGroup_, "EE Additional Info Fields", "UseEeAddInfo");
    useEeCode_ = AddBox(clockGroup_, "EE Code", "UseEeCode");
    for (QCheckBox* box : {useTimeClockNumber_, useEeAddInfo_, useEeCode_}) clock->addWidget(box);
    clock->addStretch(1);
    unknownKind_ = new QLabel(
        "TimeWorks site kind: unknown.\nThe clearing and clock number choices depend on it; "
        "they are shown once the site has been read.",
        group);
    unknownKind_->setObjectName("SiteKindUnknown");
    unknownKind_->setWordWrap(true);
    unknownKind_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    right->addWidget(clearingGroup_);
    right->addWidget(clockGroup_);
    right->addWidget(unknownKind_, 1);
    // At first only the clearing group is shown; the clock group and the notice stay hidden until
    // EnableAllowClearingOptions or ShowSiteKindUnknown switches them.
    clockGroup_->setVisible(false);
    unknownKind_->setVisible(false);
    layout->addLayout(right, 1);
}

QCheckBox* TEEExportOptionsFrm::AddBox(QWidget* parent, const char* caption, const char* name) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    Watch(box);
    return box;
}

QCheckBox* TEEExportOptionsFrm::Box(const char* objectName) const {
    // findChild searches all descendants and returns null when no box has that name, so the names
    // given to AddBox must be unique.
    return findChild<QCheckBox*>(objectName);
}

void TEEExportOptionsFrm::Clear(bool enabled) {
    TUpdateScope scope(*this);
    // findChildren also reaches the boxes of the hidden group, so their ticks are lost too.
    for (QCheckBox* box : findChildren<QCheckBox*>()) box->setChecked(false);
    // Disabling the frame disables every box inside it as well.
    setEnabled(enabled);
}

void TEEExportOptionsFrm::SetOptions(const TEEExportOptions& o) {
    // The boxes of the hidden group are set too, so the values for the other site kind stay as
    // stored.
    TUpdateScope scope(*this);
    exportSSN_->setChecked(o.ExportSSN);
    exportRates_->setChecked(o.ExportRates);
    exportBranch_->setChecked(o.ExportBranch);
    exportDepartment_->setChecked(o.ExportDepartment);
    clearCard1_->setChecked(o.AllowClearingOfCardNumber1);
    clearSupervisor_->setChecked(o.AllowClearingOfSupervisor);
    clearWebPassword_->setChecked(o.AllowClearingOfWebPassword);
    clearWebLogin_->setChecked(o.AllowClearingOfWebLogin);
    useTimeClockNumber_->setChecked(o.UseTimeClockNumber);
    useEeAddInfo_->setChecked(o.UseEeAddInfo);
    useEeCode_->setChecked(o.UseEeCode);
}

TEEExportOptions TEEExportOptionsFrm::GetOptions() const {
    // Hidden boxes are read as well; after EnableAllowClearingOptions the unticked group reads
    // false.
    TEEExportOptions o;
    o.ExportSSN = exportSSN_->isChecked();
    o.ExportRates = exportRates_->isChecked();
    o.ExportBranch = exportBranch_->isChecked();
    o.ExportDepartment = exportDepartment_->isChecked();
    o.AllowClearingOfCardNumber1 = clearCard1_->isChecked();
    o.AllowClearingOfSupervisor = clearSupervisor_->isChecked();
    o.AllowClearingOfWebPassword = clearWebPassword_->isChecked();
    o.AllowClearingOfWebLogin = clearWebLogin_->isChecked();
    o.UseTimeClockNumber = useTimeClockNumber_->isChecked();
    o.UseEeAddInfo = useEeAddInfo_->isChecked();
    o.UseEeCode = useEeCode_->isChecked();
    return o;
}

void TEEExportOptionsFrm::EnableAllowClearingOptions(bool allow) {
    // These are changes of the operator's options, so they count as changes and get saved.
    unknownKind_->setVisible(false);
    // Example: allow true shows the clearing group, hides the clock group and then unticks its
    // three boxes, so GetOptions returns false for UseTimeClockNumber, UseEeAddInfo and UseEeCode.
    clearingGroup_->setVisible(allow);
    clockGroup_->setVisible(!allow);
    // A vector, not an initializer_list: the list's array would die with the conditional.
    const std::vector<QCheckBox*> untick =
        allow ? std::vector<QCheckBox*>{useTimeClockNumber_, useEeAddInfo_, useEeCode_}
              : std::vector<QCheckBox*>{clearCard1_, clearSupervisor_, clearWebPassword_,
                                        clearWebLogin_};
    for (QCheckBox* box : untick) box->setChecked(false);
}

void TEEExportOptionsFrm::ShowSiteKindUnknown() {
    // The ticks are kept, so GetOptions still returns them while the groups are hidden.
    clearingGroup_->setVisible(false);
    clockGroup_->setVisible(false);
    unknownKind_->setVisible(true);
}

bool TEEExportOptionsFrm::SiteKindUnknown() const {
    // isHidden reflects only the label's own hide state, while isVisible would be false whenever
    // the dialog itself is not shown, so this answer holds before the frame appears.
    return !unknownKind_->isHidden();
}
