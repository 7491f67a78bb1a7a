/*
 * Implements the import task's parameter dialog and EditTCImportTask, which reads the site's
 * choices, loads the task's stored options against them, shows the dialog and saves on OK. The
 * dialog only hosts a TTCImportOptionsFrm: SetParams clears and fills it, GetOptions reads it
 * back.
 */
#include "gui/export/TCImportDlg.h"

#include <QVBoxLayout>

#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "gui/app/WaitIndicators.h"
#include "gui/export/ModalRunner.h"
#include "gui/timeclock/TCImportOptionsFrm.h"
#include "payroll/MemTable.h"
#include "scheduler/ScheduledTask.h"

TTCImportDlg::TTCImportDlg(const QString& caption, TErrorDisplay showError, QWidget* parent)
    : TDialogBase(parent), showError_(std::move(showError)) {
    setObjectName("TCImportDlg");
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    options_ = new TTCImportOptionsFrm(this);
    layout->addWidget(options_, 1);
    setMinimumSize(820, 480);
}

void TTCImportDlg::SetParams(const TTCImportOptions& options,
                             const TTCImportOptionsContext& context,
                             std::unique_ptr<TMemTable> edCodes) {
    // Cleared before Init so no state from an earlier use of the frame remains.
    options_->Clear(true);
    options_->Init(options, context, std::move(edCodes));
}

TTCImportOptions TTCImportDlg::GetOptions() const {
    return options_->GetOptions();
}

bool EditTCImportTask(IScheduledTask& task, const TSwipeClockConnectionParam& connection,
                      std::unique_ptr<TMemTable> edCodes, const ICommonLoggerPtr& logger,
                      const TSwipeClockEndpoints& endpoints, QWidget* owner,
                      TTCImportDlg::TErrorDisplay showError, const TSiteReading& readSite) {
    IqzSettingsPtr params = task.ParamSettings();
    TTCImportOptionsContext context;
    TTCImportOptions options;
    try {
        const auto read = [&] {
            GetTCImportOptionsContext(connection, logger, context, &WaitIndicator(), Now(),
                                      endpoints);
        };
        if (readSite)
            readSite(read);
        else
            read();
        // The mapping keys read depend on the site's database type.
        LoadTCImportOptions(*params, "", context.DatabaseType, options);
    } catch (const EAbortSilent&) {
        // A silent abort is passed on; any other std::exception is logged, shown and returns false
        // with the task unchanged. Exceptions not derived from std::exception are not caught here.
        throw;
    } catch (const std::exception& error) {
        const std::string message = error.what();
        if (logger) logger->StopException();
        if (showError) showError(message);
        return false;
    }
    auto* dialog = new TTCImportDlg(
        QString::fromStdString(task.UserFriendlyName() + " Task Parameters"), showError);
    std::unique_ptr<TTCImportDlg> owned(dialog);
    dialog->SetParams(options, context, std::move(edCodes));
    TDialogHolder holder(dialog, owner, false);
    // Saved only on OK, into the task's Params store under the empty node, the same node they were
    // loaded from.
    const bool ok = RunModal(holder) == QDialog::Accepted;
    if (ok) SaveTCImportOptions(dialog->GetOptions(), *params, "");
    dialog->setParent(nullptr);  // owned here, not by the holder
    return ok;
}
