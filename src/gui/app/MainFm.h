#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>

#include "gui/app/VelTCImportMainNewFm.h"
#include "payroll/tcimport/TimeClockRec.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/import/TCImportOptions.h"
#include "timeclock/import/TimeClockData.h"

class QLabel;
class QPushButton;
class TExtAppSettingsFrm;
class TImportPreviewFrm;
class TSwipeClockConnectionParamFrm;
class TTCImportOptionsFrm;

// This system's main window: the company's TimeWorks connection and settings, the timeclock
// data import with its preview, and the tabs of the employee export and the scheduler.
class TMainFm : public TVelTCImportMainNewFm {
    Q_OBJECT
  public:
    static constexpr int kConnectionTab = 0, kCompanyTab = 1, kExportTab = 2, kImportTab = 3,
                         kTasksTab = 4, kSchedulerTab = 5, kLogTab = 6;

    explicit TMainFm(TMainFmEnvironment environment = DefaultMainFmEnvironment(),
                     QWidget* parent = nullptr);
    ~TMainFm() override;

    void HandleCompanyChanged(const TNullableVelCompanyDef& newCompany);
    void UnInitPerCompanySettings();
    void LoadPerCompanySettings(const TVelCompanyDef& company);
    // Asks whether to go on when the site name matches neither the company's number nor its
    // name; No raises the silent abort.
    void CheckThatCompanyNameMatches_TCImport(const std::string& verb);
    // Asks whether to go on when the selected payroll is not in the working status; No raises
    // the silent abort.
    void CheckThatPayrollIsWorking();
    static constexpr const char* kWorkingPayrollStatus = "W";
    // Reads the company's site again when its login changed since it was last read (or the
    // last read failed), so that the site name and kind the actions rely on are the current
    // ones; a failed or cancelled read raises its error.
    void ReadSiteIfChanged();
    void RunActionExecute();
    void PreviewActionExecute();
    void UpdateActions() override;

    // The import data of a batch, fetched and converted on the worker.
    TTimeClockImportData GetTimeClockData(const TVelPayrollBatchDef& batch);
    // The lines the import of the batch would send, with the problems found.
    TTimeClockConversion GetTimeClockRecs(const TVelPayrollBatchDef& batch);

    // What an import reads from the frames, taken on the window's thread so that the work on
    // the worker touches no widget.
    struct TImportSource {
        TSwipeClockConnectionParam Connection;
        TTCImportOptions Options;
        bool Consolidated = false;
        TSwipeClockEndpoints Endpoints;
        IVelAPIConnectionPtr Payroll;
        ICommonLoggerPtr Logger;
        IProgressIndicator* Progress = nullptr;  // counts the cards converted
        TTimeClockImportData Data(const TVelPayrollBatchDef& batch,
                                  const TImportWarningsCheck& warningsCheck) const;
        TTimeClockConversion Recs(const TVelPayrollBatchDef& batch) const;
    };
    TImportSource ReadImportSource();
    // Lists the warnings of an import and asks whether to send it all the same.
    bool AskToSendWithWarnings(const TImportProblems& problems);

    const std::string& SiteName() const { return siteName_; }
    bool NeverWarnOnAllowClearing() const { return neverWarnOnAllowClearing_; }
    void SetNeverWarnOnAllowClearing(bool value) { neverWarnOnAllowClearing_ = value; }

    TSwipeClockConnectionParamFrm* TimeClockConnectionFrame() const { return tcConnectionFrm_; }
    TExtAppSettingsFrm* ExtAppSettingsFrame() const { return extAppFrm_; }
    TTCImportOptionsFrm* ImportOptionsFrame() const { return importOptionsFrm_; }
    QLabel* ImportStatusLabel() const { return statusLabel_; }
    QPushButton* ReadSiteAgainButton() const { return readSiteAgain_; }
    QAction* RunAction() const { return runAction_; }
    QAction* PreviewAction() const { return previewAction_; }

    // Shows the preview (modal by default); tests replace it.
    std::function<void(TImportPreviewFrm&)> ShowPreview;

  private:
    // The company's stored settings into the frames.
    void LoadCompanyFrames(const TVelCompanyDef& company);
    // Reads the company's site (name, kind, import choices) into the frames; raises when it
    // cannot be read, with the site shown as not read.
    void ReadSite(const TVelCompanyDef& company);
    void BuildCompanyTab();
    void BuildImportTab();
    void TabChanged(int index);
    void SaveTimeClockConnection();
    void SaveImportOptions();
    void SaveExtAppSettings();
    // Runs one step; a failure is logged and the next step runs.
    void Guarded(const std::function<void()>& step);
    std::string CompanyNode() const;

    // The tabs of the employee export and the scheduler (MainFmTabs.cpp): each creates its
    // tab's content, and the per-company steps of the export frames.
    QWidget* CreateEmployeeExportTab();
    QWidget* CreateScheduledTasksTab();
    QWidget* CreateSchedulerSettingsTab();
    QWidget* CreateImportTaskButton(QWidget* parent);
    void UnInitExportSettings();
    void LoadExportSettings(const TVelCompanyDef& company);
    void SetExportDatabaseType(int databaseType);

    TSwipeClockConnectionParamFrm* tcConnectionFrm_;
    TExtAppSettingsFrm* extAppFrm_;
    TTCImportOptionsFrm* importOptionsFrm_;
    QLabel* statusLabel_;
    QPushButton* readSiteAgain_;
    QAction* runAction_;
    QAction* previewAction_;
    std::string siteName_ = "???";
    // TimeWorks passwords typed without "Save password", per company node, until the window
    // closes.
    std::map<std::string, std::string> sessionPasswords_;
    bool neverWarnOnAllowClearing_ = false;
};
