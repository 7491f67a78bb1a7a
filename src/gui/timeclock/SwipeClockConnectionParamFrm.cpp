/*
 * Holds two option frames: the TimeWorks login form (client number as site, username, password and
 * a save-password box) and a single "Consolidated database" check box. Each frame copies its
 * widgets to and from a settings struct; every widget is passed to the base frame's Watch, and the
 * setters make their changes inside a TUpdateScope on the frame. Clear empties the login and takes
 * whether it stays enabled, while SetParam and SetSettings always enable their frame.
 */
#include "gui/timeclock/SwipeClockConnectionParamFrm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "common/TextUtils.h"

TSwipeClockConnectionParamFrm::TSwipeClockConnectionParamFrm(QWidget* parent)
    : TOptionsBaseFrm(parent) {
    setObjectName("SwipeClockConnectionParamFrm");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new QGroupBox("TimeWorks", this);
    outer->addWidget(group_);
    auto* form = new QFormLayout(group_);
    SiteEdit = new QLineEdit(group_);
    SiteEdit->setObjectName("SiteEdit");
    UserNameEdit = new QLineEdit(group_);
    UserNameEdit->setObjectName("UserNameEdit");
    PasswordEdit = new TPasswordEdit(group_);
    PasswordEdit->setObjectName("PasswordEdit");
    SavePasswordCheck = new QCheckBox("Save &password", group_);
    SavePasswordCheck->setObjectName("SavePasswordCheck");
    // The "&" marks the Alt-key letter; a label QFormLayout makes from text becomes the buddy of
    // its field, so that letter focuses the edit.
    form->addRow("Clie&nt #", SiteEdit);
    form->addRow("&Username", UserNameEdit);
    form->addRow("Pass&word", PasswordEdit);
    form->addRow("", SavePasswordCheck);
    Watch(SiteEdit);
    Watch(UserNameEdit);
    Watch(PasswordEdit);
    Watch(SavePasswordCheck);
}

TSwipeClockConnectionParam TSwipeClockConnectionParamFrm::GetParam() const {
    TSwipeClockConnectionParam param;
    // Site and user name are trimmed; the password is taken as the edit gives it.
    param.Site = Trim(SiteEdit->text().toStdString());
    param.UserName = Trim(UserNameEdit->text().toStdString());
    param.Password = PasswordEdit->GetPassword();
    param.SavePassword = SavePasswordCheck->isChecked();
    return param;
}

void TSwipeClockConnectionParamFrm::SetParam(const TSwipeClockConnectionParam& param) {
    TUpdateScope update(*this);
    SiteEdit->setText(QString::fromStdString(param.Site));
    UserNameEdit->setText(QString::fromStdString(param.UserName));
    PasswordEdit->SetPassword(param.Password);
    SavePasswordCheck->setChecked(param.SavePassword);
    setEnabled(true);
}

bool TSwipeClockConnectionParamFrm::IsValid() const {
    // All three must be filled; a site or username of blanks alone counts as empty, while the
    // password is checked here without trimming.
    return !Trim(UserNameEdit->text().toStdString()).empty() &&
           !PasswordEdit->GetPassword().empty() && !Trim(SiteEdit->text().toStdString()).empty();
}

void TSwipeClockConnectionParamFrm::ForceSavePassword() {
    SavePasswordCheck->setChecked(true);
}

void TSwipeClockConnectionParamFrm::Clear(bool enabled) {
    TUpdateScope update(*this);
    SiteEdit->clear();
    UserNameEdit->clear();
    PasswordEdit->SetPassword("");
    SavePasswordCheck->setChecked(false);
    // Clear(false) leaves an empty, disabled frame; Clear(true) an empty one ready for input.
    setEnabled(enabled);
}

void TSwipeClockConnectionParamFrm::SetCaptions(const QString& group, const QString& savePassword) {
    group_->setTitle(group);
    // The new text replaces the check box caption, so its "&" decides the Alt-key letter.
    SavePasswordCheck->setText(savePassword);
}

TExtAppSettingsFrm::TExtAppSettingsFrm(QWidget* parent) : TOptionsBaseFrm(parent) {
    setObjectName("ExtAppSettingsFrm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ConsolidatedCheck = new QCheckBox("Consolidated data&base", this);
    ConsolidatedCheck->setObjectName("ConsolidatedCheck");
    ConsolidatedCheck->setToolTip(
        "One TimeWorks site holds the employees of several payroll companies; an employee "
        "belongs to the company whose number is the employee's location.");
    layout->addWidget(ConsolidatedCheck);
    Watch(ConsolidatedCheck);
}

void TExtAppSettingsFrm::Clear() {
    TUpdateScope update(*this);
    ConsolidatedCheck->setChecked(false);
}

void TExtAppSettingsFrm::SetSettings(const TExtAppSettings& settings) {
    TUpdateScope update(*this);
    ConsolidatedCheck->setChecked(settings.ConsolidatedDatabase);
    // Unlike Clear, this enables the frame.
    setEnabled(true);
}

TExtAppSettings TExtAppSettingsFrm::GetSettings() const {
    TExtAppSettings settings;
    settings.ConsolidatedDatabase = ConsolidatedCheck->isChecked();
    return settings;
}
