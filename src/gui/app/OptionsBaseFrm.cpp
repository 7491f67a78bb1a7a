/*
 * Relays edits in watched controls as the frame's ChangedByUser signal, held back while an update
 * scope is open, and keeps a stored password out of the edit's text.
 */
#include "gui/app/OptionsBaseFrm.h"

#include <QAbstractButton>
#include <QComboBox>

void TOptionsBaseFrm::DoChangeByUser() {
    if (!Updating()) emit ChangedByUser();
}

void TOptionsBaseFrm::Watch(QLineEdit* edit) {
    connect(edit, &QLineEdit::textChanged, this, &TOptionsBaseFrm::DoChangeByUser);
}

void TOptionsBaseFrm::Watch(QAbstractButton* button) {
    connect(button, &QAbstractButton::toggled, this, &TOptionsBaseFrm::DoChangeByUser);
}

void TOptionsBaseFrm::Watch(QComboBox* combo) {
    connect(combo, &QComboBox::currentIndexChanged, this, &TOptionsBaseFrm::DoChangeByUser);
}

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
}

// Example: with kept_ "abc" the edit shows three spaces. While it still reads three spaces, "abc"
// comes back; any change returns the typed text. With nothing kept, the text is returned as it is.
std::string TPasswordEdit::GetPassword() const {
    const QString blanks(QString::fromStdString(kept_).size(), ' ');
    if (!kept_.empty() && text() == blanks) return kept_;
    return text().toStdString();
}

void TPasswordEdit::SetPassword(const std::string& password) {
    kept_ = password;
    setText(QString(static_cast<int>(QString::fromStdString(password).size()), ' '));
}
