#pragma once

#include "common/ConnectionSettings.h"
#include "gui/app/OptionsBaseFrm.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

// The payroll connection: address (with ":port" when the port is not 9943), user name,
// password and "Save password", with a help button.
class TVelAPIConnectionParamFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TVelAPIConnectionParamFrm(QWidget* parent = nullptr);
    void SetParam(const TVelAPIConnectionParam& param);
    // Raises EqzException when the text after ":" is not a number.
    TVelAPIConnectionParam GetParam() const;
    bool IsValid() const;
    void ForceSavePassword();
    void SetSavePasswordCaption(const QString& caption);
    static QString HelpText();

    QLineEdit* APIServerEdit;
    QLineEdit* UserNameEdit;
    TPasswordEdit* PasswordEdit;
    QCheckBox* SavePasswordCheck;
    QPushButton* HelpButton;

  signals:
    void HelpRequested(const QString& text);

  private:
    QGroupBox* group_;
};
