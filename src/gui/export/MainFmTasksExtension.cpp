/*
 * Builds the main window's employee export tab, scheduled tasks tab, scheduler settings tab and
 * import "Create task" button, and runs the actions behind their buttons. Each button goes through
 * UserAction, which ignores re-entry, brackets the body with the worker's StartAction/EndAction
 * and shows any error afterwards. The action bodies check the site name, the clearing question and
 * the filter, then either run the export on the worker or add a task to the scheduler frame.
 * Company changes arrive through LoadPerCompanySettings, UnInitPerCompanySettings and
 * SetDatabaseType, which fill the option and filter frames and keep databaseType_, the selected
 * site's kind that UpdateActions requires before it enables the export actions. The other methods
 * use the frame pointers that the Create methods set, so the tabs are created first.
 */
#include "gui/export/MainFmTasksExtension.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "gui/app/ActionButton.h"
#include "gui/app/Dialogs.h"
#include "gui/app/GuiInteraction.h"
#include "gui/app/GuiWorker.h"
#include "gui/app/MainFm.h"
#include "gui/app/WorkerInteraction.h"
#include "gui/export/EEExportDlg.h"
#include "gui/export/EEExportOptionsFrm.h"
#include "gui/export/EEFilterFrm.h"
#include "gui/export/ModalRunner.h"
#include "gui/export/PlannedActionConfirmationFm.h"
#include "gui/export/TCImportDlg.h"
#include "gui/mail/SmtpConfigFrm.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"
#include "gui/timeclock/SwipeClockConnectionParamFrm.h"
#include "gui/timeclock/TCImportOptionsFrm.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "timeclock/SwipeClockConnection.h"
#include "timeclock/export/EmployeeExportRun.h"
#include "timeclock/export/VelEEExportPayroll.h"

namespace {

// Settings key under which CheckThatClearingIsOk stores the operator's "never warn again" choice.
const char* const kNeverWarnValue = "GUIOptions\\NeverWarnOnAllowClearing";

// A non-owning handle on the window's settings for the task adapter (the adapter lives in the
// scheduler frame, inside the window).
IqzSettingsPtr WindowSettings(TMainFm& window) {
    if (window.Environment().Settings) return window.Environment().Settings;
    // Aliasing constructor with an empty owner: the pointer refers to the window's settings, but
    // no count is kept and nothing is deleted when the last copy goes, so the handle is usable
    // only while the window lives.
    return IqzSettingsPtr(std::shared_ptr<void>(), &window.Settings());
}

}  // namespace

// Only sets the extra CA file when the redirection names a Certificate path that is an existing
// regular file; an empty name or a missing file leaves the defaults.
TMainFmTasksEnvironment DefaultMainFmTasksEnvironment() {
    TMainFmTasksEnvironment env;
    try {
        const std::string certificate = Redirection()->GetFilename("Certificate");
        // The error_code overload keeps is_regular_file from throwing on an unreadable path; it
        // then just reports false.
        std::error_code ec;
        if (!certificate.empty() && std::filesystem::is_regular_file(certificate, ec))
            env.SmtpSecurity.ExtraCaFile = certificate;
    } catch (...) {
        // No redirection entry: the system's CAs alone.
    }
    return env;
}

TMainFmTasksExtension::TMainFmTasksExtension(TMainFmTasksEnvironment environment)
    : env_(std::move(environment)) {}

TMainFmTasksExtension::~TMainFmTasksExtension() = default;

// Runs one button body at a time: a click while busy_ is set returns at once. The inner catch
// hands the exception to PassthroughException while the log block is still open; whatever escapes
// is caught outside, after the block has closed.
void TMainFmTasksExtension::UserAction(TMainFm& window, const std::string& caption,
                                       const std::function<void()>& body) {
    if (busy_) return;
    busy_ = true;
    window.Worker().StartAction();
    ICommonLogger& log = *window.Logger();
    std::exception_ptr error;
    try {
        TLogBlockScope block(log, Format("User clicked \"%s\"", caption));
        try {
            body();
        } catch (...) {
            log.PassthroughException();
        }
    } catch (...) {
        error = std::current_exception();
    }
    // busy_ and the worker action are reset even when the body failed, because the error was
    // captured instead of propagating; only then is it shown.
    busy_ = false;
    window.Worker().EndAction();
    if (error) ShowApplicationError(window.Interaction(), error);
    // Enabled states are refreshed after every action, failed or not.
    window.UpdateActions();
}

// For steps whose failure must not stop the caller: the exception goes to StopException and
// execution continues after Guarded, so the next step still runs.
void TMainFmTasksExtension::Guarded(TMainFm& window, const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        window.Logger()->StopException();
    }
}

// ---- tabs

QWidget* TMainFmTasksExtension::CreateEmployeeExportTab(TMainFm& window, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("ExportTab");
    auto* layout = new QVBoxLayout(page);
    filterFrm_ = new TSwipeclockEEExportFilterFrm(page);
    optionsFrm_ = new TEEExportOptionsFrm(page);
    // Stretch factor 1 gives the filter frame the spare height; the options frame keeps its own
    // size.
    layout->addWidget(filterFrm_, 1);
    layout->addWidget(optionsFrm_);
    runExport_ = new QAction("Run e&xport", page);
    runExport_->setObjectName("RunEmployeeExport");
    scheduleExport_ = new QAction("Create tas&k", page);
    scheduleExport_->setObjectName("actScheduleEEExport");
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ActionButton(runExport_, page));
    buttons->addWidget(ActionButton(scheduleExport_, page));
    layout->addLayout(buttons);
    // These lambdas capture window by reference, so the window must outlive the actions; both
    // bodies go through UserAction for the busy guard and error display.
    connect(runExport_, &QAction::triggered, this, [this, &window] {
        UserAction(window, "Run export", [this, &window] { RunEmployeeExportExecute(window); });
    });
    connect(scheduleExport_, &QAction::triggered, this, [this, &window] {
        UserAction(window, "Create task", [this, &window] { ScheduleEEExportExecute(window); });
    });
    // The operator's changes are saved at once under the selected company.
    connect(filterFrm_, &TOptionsBaseFrm::ChangedByUser, this, [this, &window] {
        // Without a selected company there is no node to save under, so the change is not stored.
        if (!window.VelData().CanGetClCo()) return;
        Guarded(window, [&] {
            SaveEEFilter(filterFrm_->GetFilter(), window.Settings(),
                         CompanyUniquePath(window.VelData().GetClCo()));
        });
    });
    connect(optionsFrm_, &TOptionsBaseFrm::ChangedByUser, this, [this, &window] {
        if (!window.VelData().CanGetClCo()) return;
        Guarded(window, [&] {
            SaveEEExportOptions(optionsFrm_->GetOptions(), window.Settings(),
                                CompanyUniquePath(window.VelData().GetClCo()));
        });
    });
    return page;
}

QWidget* TMainFmTasksExtension::CreateScheduledTasksTab(TMainFm& window, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("TasksTab");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Scheduled tasks only start while the cron service runs; say so where they are listed.
    cronNotice_ = new QLabel(
        "The cron service is not running on this computer: scheduled tasks will not start "
        "until it is started (for example \"sudo service cron start\").",
        page);
    cronNotice_->setObjectName("CronNotice");
    cronNotice_->setWordWrap(true);
    cronNotice_->setStyleSheet(
        "QLabel { background: #fff4ce; color: #5c4400; border: 1px solid #e0c060; padding: 6px; }");
    // Hidden until the scheduler is configured; its visibility is decided at the end of this
    // method.
    cronNotice_->hide();
    layout->addWidget(cronNotice_);
    schedulerFrm_ = new TSchedulerFrm(page);
    schedulerFrm_->setObjectName("SchedulerFrm");
    layout->addWidget(schedulerFrm_, 1);
    try {
        ITaskAdapterPtr adapter =
            env_.Adapter ? env_.Adapter : CreateSwipeClockTaskAdapter(WindowSettings(window));
        schedulerFrm_->Configure(
            window.Logger(), adapter,
            [this, &window](const IScheduledTaskPtr& task) {
                return HandleEditParameters(window, task);
            },
            &window.Interaction(),
            env_.SchedulerEnvironment ? env_.SchedulerEnvironment()
                                      : DefaultSchedulerFrmEnvironment());
    } catch (...) {
        // The frame keeps the message and refuses new tasks with it.
        window.Logger()->StopException();
    }
    // Shown only when a scheduler exists and reports its service as not running; if configuration
    // failed and Scheduler() is null, the notice stays hidden.
    cronNotice_->setVisible(schedulerFrm_->Scheduler() &&
                            !schedulerFrm_->Scheduler()->ServiceRunning());
    // Editing is allowed only while the payroll data connection is up, since HandleEditParameters
    // clones company tables through it; the flag is read each time the frame asks.
    schedulerFrm_->SetCanEditParameters(
        [&window](bool& canEdit) { canEdit = window.VelData().Connected(); });
    return page;
}

QWidget* TMainFmTasksExtension::CreateSchedulerSettingsTab(TMainFm& window, QWidget* parent) {
    smtpFrm_ = new TSmtpConfigFrm(parent);
    smtpFrm_->setObjectName("SchedulerTab");
    smtpFrm_->SetInteraction(&window.Interaction());
    smtpFrm_->SetSecurity(env_.SmtpSecurity);
    // The frame's long-running mail work runs through the window's worker rather than directly in
    // the frame.
    smtpFrm_->SetRunner(
        [&window](const std::function<void()>& work) { window.Worker().Run(work, true); });
    // Mail settings are not per company: both load and save use the empty node.
    Guarded(window, [&] { smtpFrm_->SetConfig(LoadSmtpConfig(window.Settings(), "")); });
    connect(smtpFrm_, &TOptionsBaseFrm::ChangedByUser, this, [this, &window] {
        Guarded(window, [&] { SaveSmtpConfig(smtpFrm_->GetConfig(), window.Settings(), ""); });
    });
    return smtpFrm_;
}

QWidget* TMainFmTasksExtension::CreateImportTaskButton(TMainFm& window, QWidget* parent) {
    scheduleImport_ = new QAction("Create tas&k", parent);
    scheduleImport_->setObjectName("actScheduleTCImport");
    connect(scheduleImport_, &QAction::triggered, this, [this, &window] {
        UserAction(window, "Create task", [this, &window] { ScheduleTCImportExecute(window); });
    });
    QPushButton* button = ActionButton(scheduleImport_, parent);
    button->setObjectName("CreateImportTaskButton");
    return button;
}

// ---- company handling

void TMainFmTasksExtension::UnInitPerCompanySettings(TMainFm& window) {
    // The kind is forgotten first so UpdateActions disables the export actions; each frame is
    // cleared in its own Guarded step so a failure in one does not skip the other.
    databaseType_.reset();
    Guarded(window, [&] { optionsFrm_->Clear(false); });
    Guarded(window, [&] { filterFrm_->ClearAndDisable(); });
}

void TMainFmTasksExtension::LoadPerCompanySettings(TMainFm& window, const TVelCompanyDef& company) {
    const std::string node = CompanyUniquePath(company);
    Guarded(window, [&] {
        // The options are cleared and reloaded from the company's node before the kind is shown,
        // so ShowDatabaseType acts on the freshly loaded options.
        optionsFrm_->Clear(true);
        optionsFrm_->SetOptions(LoadEEExportOptions(window.Settings(), node));
        // The kind last read for the company's site until the site is read again.
        databaseType_ = KnownDatabaseType(window.Settings(), company);
        ShowDatabaseType();
    });
    // A separate Guarded step: if the CUSTOM_DBDT table cannot be cloned, the options and kind set
    // above still stand.
    Guarded(window, [&] {
        std::unique_ptr<TMemTable> dbdt =
            window.VelData().CloneCompanyTable(company, "CUSTOM_DBDT");
        filterFrm_->Init(*dbdt, LoadEEFilter(window.Settings(), node));
    });
}

// Takes the kind just read from the site and shows it at once; it is remembered under the selected
// company's time clock site only when a company is selected, so LoadPerCompanySettings can restore
// it later.
void TMainFmTasksExtension::SetDatabaseType(TMainFm& window, int databaseType) {
    databaseType_ = databaseType;
    ShowDatabaseType();
    if (!window.VelData().CanGetClCo()) return;
    Guarded(window, [&] {
        RememberDatabaseType(window.Settings(), window.VelData().GetClCo(),
                             window.TimeClockConnectionFrame()->GetParam().Site, databaseType);
    });
}

void TMainFmTasksExtension::ShowDatabaseType() {
    // Kind 0 (classic) enables the allow-clearing options, any other kind disables them; with no
    // known kind the frame shows its unknown-site state.
    if (databaseType_)
        optionsFrm_->EnableAllowClearingOptions(*databaseType_ == 0);
    else
        optionsFrm_->ShowSiteKindUnknown();
}

void TMainFmTasksExtension::UpdateActions(TMainFm& window) {
    // Example: with a valid connection and a selected company but no kind read yet, both export
    // actions stay disabled, while the import's Create task is enabled if the import options are
    // valid.
    const bool company = !window.Busy() && window.VelData().CanGetClCo();
    const bool connection = window.TimeClockConnectionFrame()->IsValid();
    // The export's choices depend on the site's kind.
    const bool kind = databaseType_.has_value();
    if (runExport_) runExport_->setEnabled(connection && company && kind);
    if (scheduleExport_) scheduleExport_->setEnabled(connection && company && kind);
    if (scheduleImport_)
        scheduleImport_->setEnabled(company && connection &&
                                    window.ImportOptionsFrame()->IsValid());
}

// ---- checks

void TMainFmTasksExtension::CheckThatCompanyNameMatches_EEExport(TMainFm& window,
                                                                 const std::string& verb) {
    const TVelCompanyDef company = window.VelData().GetClCo();
    const std::string site = Trim(window.SiteName());
    // Passes without a question when the trimmed site name matches, by SameText, either the
    // company's custom number or its name; e.g. site "  Acme " is compared as "Acme".
    if (SameText(site, Trim(company.CustomCompanyNumber)) || SameText(site, Trim(company.Name)))
        return;
    const std::string question = Format(
        "You are about to %s employee information from %s (%s) company into %s company. Do you "
        "want to proceed?",
        verb, company.Name, company.CustomCompanyNumber, window.SiteName());
    if (!window.Interaction().Ask(TQuestionKind::YesNo, question)) throw EAbortSilent();
}

void TMainFmTasksExtension::CheckThatClearingIsOk(TMainFm& window) {
    // No question when no clearing option is set or the operator chose never to be warned.
    if (!AnyClearingAllowed(optionsFrm_->GetOptions()) || window.NeverWarnOnAllowClearing()) return;
    auto* message = new TMessageDialog(QApplication::applicationName(),
                                       "Clearing of some TimeWorks fields is allowed. Proceed?");
    std::unique_ptr<TMessageDialog> owned(message);
    TDialogHolder holder(message, &window, true);
    const bool ok = RunModal(holder) == QDialog::Accepted;
    const bool neverAgain = holder.NeverShowAgain();
    // The dialog is detached from the holder before a Cancel throws, so on both paths only owned
    // deletes it.
    message->setParent(nullptr);
    if (!ok) throw EAbortSilent();
    // The "never again" choice, read before detaching, is applied only on OK.
    window.SetNeverWarnOnAllowClearing(neverAgain);
    // Kept at once, so that the choice also survives a window that does not close normally.
    Guarded(window, [&] { window.Settings().SetAsBoolean(kNeverWarnValue, neverAgain); });
}

// ---- actions

void TMainFmTasksExtension::RunEmployeeExportExecute(TMainFm& window) {
    // Every check comes before the worker starts, and any of them can throw to end the action:
    // site name, clearing question, then the filter's own check.
    window.ReadSiteIfChanged();
    CheckThatCompanyNameMatches_EEExport(window, "export");
    CheckThatClearingIsOk(window);
    filterFrm_->Check();

    TEmployeeExportSetup setup;
    setup.Connection = window.TimeClockConnectionFrame()->GetParam();
    setup.Consolidated = window.ExtAppSettingsFrame()->GetSettings().ConsolidatedDatabase;
    setup.Options = optionsFrm_->GetOptions();
    setup.Company = window.VelData().GetClCo();
    setup.SystemName = "TimeWorks&Plus";
    setup.Interactive = true;
    setup.Endpoints = window.Environment().TimeClock;
    setup.Progress = &window;
    ICommonLoggerPtr logger = window.Logger();
    auto makePayroll = VelExportPayrollFactory(window.VelData().Connection(), setup.Company,
                                               filterFrm_->GetFilter(), logger, window);
    // The export runs on the worker; the plan's review window and every other question are
    // shown on the window's thread. Cancel stops it before anything is sent, or during the
    // apply after the current action.
    TExportConfirmInteraction confirm(&window, window.Interaction());
    TWorkerInteraction interaction(confirm, window.Worker());
    std::optional<TXMLNewDataSet> employees;
    // The worker runs the export, then reloads the employee list from the same time clock
    // connection; employees is filled only when the whole body succeeds, otherwise the exception
    // leaves Run before the import options are touched.
    window.Worker().Run(
        [&] {
            RunEmployeeExport(setup, makePayroll, logger, interaction);
            TWaitScope wait(interaction, "Refreshing TimeWorks&Plus location and department lists");
            TSwipeClockConnection connection(setup.Connection, logger, setup.Endpoints);
            employees.emplace(connection.GetEmployees());
        },
        true, "Run export");
    // After the worker finishes, the fresh employee data updates the import tab's branch and
    // department codes.
    window.ImportOptionsFrame()->UpdateBranchAndDepartmentCodes(&*employees);
}

void TMainFmTasksExtension::SavePasswordsForTasks(TMainFm& window) {
    // A task runs with the stored passwords.
    window.ConnectionFrame()->ForceSavePassword();
    window.TimeClockConnectionFrame()->ForceSavePassword();
}

// Unlike the export task, no clearing question or filter check; the site-name check is the
// window's own.
void TMainFmTasksExtension::ScheduleTCImportExecute(TMainFm& window) {
    window.ReadSiteIfChanged();
    window.CheckThatCompanyNameMatches_TCImport("schedule importing of");
    SavePasswordsForTasks(window);
    // The tasks tab is shown before the new task is added to its frame.
    window.Tabs()->setCurrentIndex(TMainFm::kTasksTab);
    const TTaskStore store =
        env_.SchedulerEnvironment ? env_.SchedulerEnvironment().Store : TTaskStore::Default();
    schedulerFrm_->AddTask(NewTCImportTask(store, window.VelData().GetClCo(),
                                           window.ImportOptionsFrame()->GetOptions()));
}

void TMainFmTasksExtension::ScheduleEEExportExecute(TMainFm& window) {
    window.ReadSiteIfChanged();
    CheckThatCompanyNameMatches_EEExport(window, "schedule exporting of");
    CheckThatClearingIsOk(window);
    filterFrm_->Check();
    SavePasswordsForTasks(window);
    window.Tabs()->setCurrentIndex(TMainFm::kTasksTab);
    const TTaskStore store =
        env_.SchedulerEnvironment ? env_.SchedulerEnvironment().Store : TTaskStore::Default();
    schedulerFrm_->AddTask(NewEEExportTask(store, window.VelData().GetClCo(),
                                           filterFrm_->GetFilter(), optionsFrm_->GetOptions()));
}

// Reads the kind on the worker with the company's stored connection. EAbortSilent is passed on;
// any other failure is logged and 0, the classic kind, is returned.
int TMainFmTasksExtension::TaskSiteType(TMainFm& window, const TVelCompanyDef& company) {
    const TSwipeClockConnectionParam connection =
        LoadConnectionSettings(window.Settings(), CompanyUniquePath(company));
    const ICommonLoggerPtr logger = window.Logger();
    const TSwipeClockEndpoints endpoints = window.Environment().TimeClock;
    int databaseType = 0;
    try {
        window.Worker().Run(
            [&] { databaseType = GetDatabaseType(connection, logger, &window, endpoints); }, true);
    } catch (const EAbortSilent&) {
        throw;
    } catch (...) {
        // Unknown kind: the classic choices, as the task was made with; the log says why.
        logger->StopException();
    }
    return databaseType;
}

bool TMainFmTasksExtension::HandleEditParameters(TMainFm& window, const IScheduledTaskPtr& task) {
    if (task->Name() == "EEExport") {
        const TVelCompanyDef company = task->Company();
        std::unique_ptr<TMemTable> dbdt =
            window.VelData().CloneCompanyTable(company, "CUSTOM_DBDT");
        // The clearing choices apply to classic sites: the kind of the task's own company's site,
        // known for the selected company, read for any other.
        const bool sameCompany = window.VelData().CanGetClCo() &&
                                 window.VelData().GetClCo().ClNbr == company.ClNbr &&
                                 window.VelData().GetClCo().CoNbr == company.CoNbr &&
                                 window.ImportOptionsFrame()->isEnabled();
        int databaseType = databaseType_.value_or(0);
        // The remembered kind is used only for the selected company while the import options are
        // enabled; otherwise, or when no kind is known, the site is read. E.g. editing a task of
        // another company always calls TaskSiteType.
        if (!sameCompany || !databaseType_) databaseType = TaskSiteType(window, company);
        // databaseType == 0 tells the dialog the site is classic, so it offers the clearing
        // choices.
        return EditEEExportTask(
            *task, *dbdt, databaseType == 0, &window,
            [&window](const std::string& message) { window.Interaction().ShowError(message); });
    }
    // Every task that is not EEExport is expected to be a TCImport task.
    QZ_ASSERT("MainFmTasksExtension", task->Name() == "TCImport");
    // The task's company, which need not be the selected one: its stored time clock connection
    // tells which site's choices the options are shown with.
    const TVelCompanyDef company = task->Company();
    const TSwipeClockConnectionParam connection =
        LoadConnectionSettings(window.Settings(), CompanyUniquePath(company));
    // The site reading is handed over as a callback, so EditTCImportTask runs it on the window's
    // worker; the company's E/D codes table goes to the dialog.
    return EditTCImportTask(
        *task, connection, window.VelData().CloneCompanyTable(company, "CO_E_D_CODES"),
        window.Logger(), window.Environment().TimeClock, &window,
        [&window](const std::string& message) { window.Interaction().ShowError(message); },
        [&window](const std::function<void()>& read) { window.Worker().Run(read, true); });
}
