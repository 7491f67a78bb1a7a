#pragma once

#include <functional>
#include <string>

#include "gui/app/Dialogs.h"
#include "payroll/EEFilter.h"
#include "timeclock/export/EEExportOptions.h"

class TMemTable;
class TSwipeclockEEExportFilterFrm;
class TEEExportOptionsFrm;
class IScheduledTask;

// The parameters of an employee export task: the employee filter above the export options.
// OK first checks the filter; a failed check is reported and keeps the dialog open.
class TEEExportDlg : public TDialogBase {
    Q_OBJECT
  public:
    using TErrorDisplay = std::function<void(const std::string& message)>;

    TEEExportDlg(const QString& caption, TErrorDisplay showError, QWidget* parent = nullptr);
    // dbdtClone: the company's CUSTOM_DBDT rows; allowClearing: the site is a classic one.
    void SetParams(const TMemTable& dbdtClone, const TEEFilter& filter,
                   const TEEExportOptions& options, bool allowClearing);
    TEEFilter GetFilter() const;
    TEEExportOptions GetOptions() const;
    bool BeforeCloseOk() override;

    TSwipeclockEEExportFilterFrm* FilterFrm() const { return filter_; }
    TEEExportOptionsFrm* OptionsFrm() const { return options_; }

  private:
    TErrorDisplay showError_;
    TSwipeclockEEExportFilterFrm* filter_;
    TEEExportOptionsFrm* options_;
};

// Shows the export task's parameters over owner and saves them into the task's Params store on
// OK; Cancel changes nothing. Returns whether they were saved.
bool EditEEExportTask(IScheduledTask& task, const TMemTable& dbdtClone, bool allowClearing,
                      QWidget* owner, TEEExportDlg::TErrorDisplay showError);
