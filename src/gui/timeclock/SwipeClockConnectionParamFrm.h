#pragma once

#include "gui/app/OptionsBaseFrm.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/import/TCImportOptions.h"

class QCheckBox;
class QGroupBox;

// The TimeWorks login of a company: "Client #" (the site), "Username", "Password" and
// "Save password".
class TSwipeClockConnectionParamFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TSwipeClockConnectionParamFrm(QWidget* parent = nullptr);
    TSwipeClockConnectionParam GetParam() const;
    // Fills the fields and enables the frame.
    void SetParam(const TSwipeClockConnectionParam& param);
    bool IsValid() const;
    void ForceSavePassword();
    void Clear(bool enabled);
    void SetCaptions(const QString& group, const QString& savePassword);

    QLineEdit* SiteEdit;
    QLineEdit* UserNameEdit;
    TPasswordEdit* PasswordEdit;
    QCheckBox* SavePasswordCheck;

  private:
    QGroupBox* group_;
};

// The company setting "Consolidated database".
class TExtAppSettingsFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TExtAppSettingsFrm(QWidget* parent = nullptr);
    void Clear();
    // Checks or unchecks the box and enables the frame.
    void SetSettings(const TExtAppSettings& settings);
    TExtAppSettings GetSettings() const;

    QCheckBox* ConsolidatedCheck;
};
