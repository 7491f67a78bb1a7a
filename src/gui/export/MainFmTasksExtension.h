#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/app/MainFmExtension.h"
#include "gui/scheduler/SchedulerFrm.h"
#include "mail/SmtpClient.h"
#include "scheduler/TaskRunner.h"

class QAction;
class QLabel;
class QPushButton;
class TEEExportOptionsFrm;
class TSmtpConfigFrm;
class TSwipeclockEEExportFilterFrm;

// What the export and task actions of the window are built on besides the window itself.
struct TMainFmTasksEnvironment {
    // The adapter that runs and describes tasks; null: the program's, on the window's settings.
    ITaskAdapterPtr Adapter;
    // The scheduler frame's surroundings; null: DefaultSchedulerFrmEnvironment().
    std::function<TSchedulerFrmEnvironment()> SchedulerEnvironment;
    // The extra trusted CA and TLS mode of the mail test.
    TQzSMTPSecurity SmtpSecurity;
};
// The Certificate file of path redirection, when there is one, as the mail test's CA.
TMainFmTasksEnvironment DefaultMainFmTasksEnvironment();

// The window's employee export tab ("Run export", "Create task"), the import tab's "Create
// task", the "Scheduled tasks" tab and the "Scheduler settings" tab, with their part in the
// company handling.
class TMainFmTasksExtension : public QObject, public IMainFmExtension {
    Q_OBJECT
  public:
    explicit TMainFmTasksExtension(
        TMainFmTasksEnvironment environment = DefaultMainFmTasksEnvironment());
    ~TMainFmTasksExtension() override;

    QWidget* CreateEmployeeExportTab(TMainFm& window, QWidget* parent) override;
    QWidget* CreateScheduledTasksTab(TMainFm& window, QWidget* parent) override;
    QWidget* CreateSchedulerSettingsTab(TMainFm& window, QWidget* parent) override;
    QWidget* CreateImportTaskButton(TMainFm& window, QWidget* parent) override;
    void UnInitPerCompanySettings(TMainFm& window) override;
    void LoadPerCompanySettings(TMainFm& window, const TVelCompanyDef& company) override;
    void SetDatabaseType(TMainFm& window, int databaseType) override;
    void UpdateActions(TMainFm& window) override;

    // The actions.
    void RunEmployeeExportExecute(TMainFm& window);
    void ScheduleTCImportExecute(TMainFm& window);
    void ScheduleEEExportExecute(TMainFm& window);
    // The question about the site name before an export or an export task; No aborts silently.
    void CheckThatCompanyNameMatches_EEExport(TMainFm& window, const std::string& verb);
    // The question when the export options allow clearing fields (unless never to be shown
    // again); Cancel aborts silently.
    void CheckThatClearingIsOk(TMainFm& window);
    bool HandleEditParameters(TMainFm& window, const IScheduledTaskPtr& task);

    TSwipeclockEEExportFilterFrm* FilterFrame() const { return filterFrm_; }
    TEEExportOptionsFrm* ExportOptionsFrame() const { return optionsFrm_; }
    TSchedulerFrm* SchedulerFrame() const { return schedulerFrm_; }
    TSmtpConfigFrm* SmtpFrame() const { return smtpFrm_; }
    // Shown when the cron service is not running.
    QLabel* CronNotice() const { return cronNotice_; }
    QAction* RunExportAction() const { return runExport_; }
    QAction* ScheduleExportAction() const { return scheduleExport_; }
    QAction* ScheduleImportAction() const { return scheduleImport_; }

  private:
    void UserAction(TMainFm& window, const std::string& caption, const std::function<void()>& body);
    void Guarded(TMainFm& window, const std::function<void()>& step);
    void SavePasswordsForTasks(TMainFm& window);
    // The export options for the site's kind, or that it is not known.
    void ShowDatabaseType();
    // The kind of a company's site (0 classic, 1 TimeWorks Plus), read with its stored login.
    int TaskSiteType(TMainFm& window, const TVelCompanyDef& company);

    TMainFmTasksEnvironment env_;
    TSwipeclockEEExportFilterFrm* filterFrm_ = nullptr;
    TEEExportOptionsFrm* optionsFrm_ = nullptr;
    TSchedulerFrm* schedulerFrm_ = nullptr;
    TSmtpConfigFrm* smtpFrm_ = nullptr;
    QLabel* cronNotice_ = nullptr;
    QAction* runExport_ = nullptr;
    QAction* scheduleExport_ = nullptr;
    QAction* scheduleImport_ = nullptr;
    std::optional<int> databaseType_;  // of the selected company's site; none: not known
    bool busy_ = false;
};
