#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/app/Dialogs.h"
#include "log/Logger.h"
#include "timeclock/import/TCImportOptions.h"
#include "timeclock/import/TCImportOptionsContext.h"

class TMemTable;
class TTCImportOptionsFrm;
class IScheduledTask;

// The parameters of a timeclock data import task: the import options of the task's company,
// shown with the choices of its time clock site and its E/D codes.
class TTCImportDlg : public TDialogBase {
    Q_OBJECT
  public:
    using TErrorDisplay = std::function<void(const std::string& message)>;

    TTCImportDlg(const QString& caption, TErrorDisplay showError, QWidget* parent = nullptr);
    // edCodes: the company's CO_E_D_CODES rows.
    void SetParams(const TTCImportOptions& options, const TTCImportOptionsContext& context,
                   std::unique_ptr<TMemTable> edCodes);
    TTCImportOptions GetOptions() const;

    TTCImportOptionsFrm* OptionsFrm() const { return options_; }

  private:
    TErrorDisplay showError_;
    TTCImportOptionsFrm* options_;
};

// Asks the time clock service for the site's choices (connection: the company's stored
// settings), shows the import task's options over owner and saves them into the task's Params
// store on OK; Cancel changes nothing. A failure to reach the service is logged and shown
// through showError, and nothing is changed. Returns whether the options were saved.
// readSite runs the reading of the site (the window runs it on its worker); none: in place.
using TSiteReading = std::function<void(const std::function<void()>& read)>;
bool EditTCImportTask(IScheduledTask& task, const TSwipeClockConnectionParam& connection,
                      std::unique_ptr<TMemTable> edCodes, const ICommonLoggerPtr& logger,
                      const TSwipeClockEndpoints& endpoints, QWidget* owner,
                      TTCImportDlg::TErrorDisplay showError,
                      const TSiteReading& readSite = nullptr);
