/*
 * Builds the employee export task dialog, with the filter frame stacked above the options frame,
 * and runs it for a scheduled task. EditEEExportTask loads the task's stored filter and options,
 * fills the dialog through SetParams, runs it modally and, only on acceptance, writes GetFilter
 * and GetOptions back to the same settings store. BeforeCloseOk runs the filter's Check, so an
 * incomplete filter keeps the dialog open.
 */
#include "gui/export/EEExportDlg.h"

#include <QVBoxLayout>

#include "common/Exceptions.h"
#include "gui/export/EEExportOptionsFrm.h"
#include "gui/export/EEFilterFrm.h"
#include "gui/export/ModalRunner.h"
#include "scheduler/ScheduledTask.h"

TEEExportDlg::TEEExportDlg(const QString& caption, TErrorDisplay showError, QWidget* parent)
    : TDialogBase(parent), showError_(std::move(showError)) {
    setObjectName("EEExportDlg");
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    filter_ = new TSwipeclockEEExportFilterFrm(this);
    options_ = new TEEExportOptionsFrm(this);
    // The filter gets stretch 1, so extra height goes to it while the options keep their natural
    // height.
    layout->addWidget(filter_, 1);
    layout->addWidget(options_);
    setMinimumSize(820, 560);
}

void TEEExportDlg::SetParams(const TMemTable& dbdtClone, const TEEFilter& filter,
                             const TEEExportOptions& options, bool allowClearing) {
    filter_->Init(dbdtClone, filter);
    // Clear(true) unticks every box and enables the frame before SetOptions ticks the stored ones.
    options_->Clear(true);
    options_->SetOptions(options);
    // Only the group that applies to the site is shown; the other keeps its stored values.
    options_->ClearingGroup()->setVisible(allowClearing);
    options_->ClockNumberGroup()->setVisible(!allowClearing);
}

TEEFilter TEEExportDlg::GetFilter() const {
    return filter_->GetFilter();
}
TEEExportOptions TEEExportDlg::GetOptions() const {
    return options_->GetOptions();
}

bool TEEExportDlg::BeforeCloseOk() {
    try {
        filter_->Check();
        return true;
    } catch (const std::exception& error) {
        // With no error display set, the failure is silent but still blocks closing.
        if (showError_) showError_(error.what());
        return false;
    }
}

bool EditEEExportTask(IScheduledTask& task, const TMemTable& dbdtClone, bool allowClearing,
                      QWidget* owner, TEEExportDlg::TErrorDisplay showError) {
    IqzSettingsPtr params = task.ParamSettings();
    auto* dialog = new TEEExportDlg(
        QString::fromStdString(task.UserFriendlyName() + " Task Parameters"), std::move(showError));
    // The unique_ptr deletes the dialog even when SetParams or RunModal throws.
    std::unique_ptr<TEEExportDlg> owned(dialog);
    dialog->SetParams(dbdtClone, LoadEEFilter(*params, ""), LoadEEExportOptions(*params, ""),
                      allowClearing);
    TDialogHolder holder(dialog, owner, false);
    const bool ok = RunModal(holder) == QDialog::Accepted;
    if (ok) {
        SaveEEFilter(dialog->GetFilter(), *params, "");
        SaveEEExportOptions(dialog->GetOptions(), *params, "");
    }
    dialog->setParent(nullptr);  // owned here, not by the holder
    return ok;
}
