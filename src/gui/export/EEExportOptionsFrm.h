#pragma once

#include "gui/app/OptionsBaseFrm.h"
#include "timeclock/export/EEExportOptions.h"

class QCheckBox;
class QGroupBox;
class QLabel;

// The employee export options: what is exported (left), and on the right either the clearing
// permissions (classic TimeWorks sites) or the clock number sources (TimeWorks Plus sites).
class TEEExportOptionsFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TEEExportOptionsFrm(QWidget* parent = nullptr);
    // Unticks every box and enables or disables the controls.
    void Clear(bool enabled);
    void SetOptions(const TEEExportOptions& options);
    TEEExportOptions GetOptions() const;
    // Yes shows the clearing group and unticks the clock number boxes; no does the opposite.
    void EnableAllowClearingOptions(bool allow);
    // The site's kind is not known (never read, and no read has worked): neither group is
    // offered, and a line in their place says so. Ticks stay as they are.
    void ShowSiteKindUnknown();
    bool SiteKindUnknown() const;

    QGroupBox* ClearingGroup() const { return clearingGroup_; }
    QGroupBox* ClockNumberGroup() const { return clockGroup_; }
    QLabel* SiteKindUnknownLabel() const { return unknownKind_; }
    QCheckBox* Box(const char* objectName) const;

  private:
    QCheckBox* AddBox(QWidget* parent, const char* caption, const char* name);

    QCheckBox *exportSSN_, *exportRates_, *exportBranch_, *exportDepartment_;
    QCheckBox *clearCard1_, *clearSupervisor_, *clearWebPassword_, *clearWebLogin_;
    QCheckBox *useTimeClockNumber_, *useEeAddInfo_, *useEeCode_;
    QGroupBox* clearingGroup_;
    QGroupBox* clockGroup_;
    QLabel* unknownKind_;
};
