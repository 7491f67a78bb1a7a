#pragma once

#include "common/ConnectionSettings.h"
#include "gui/app/OptionsBaseFrm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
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
    // What is wrong with the port written after the address, naming the field; empty when
    // nothing is. Shown beside the field as the operator types.
    QString AddressProblem() const;
    void ForceSavePassword();
    void SetSavePasswordCaption(const QString& caption);
    static QString HelpText();

    QLineEdit* APIServerEdit;
    QLineEdit* UserNameEdit;
    TPasswordEdit* PasswordEdit;
    QCheckBox* SavePasswordCheck;
    QPushButton* HelpButton;
    QLabel* AddressProblemLabel;

  signals:
    void HelpRequested(const QString& text);

  private:
    void ShowAddressProblem();

    QGroupBox* group_;
};
