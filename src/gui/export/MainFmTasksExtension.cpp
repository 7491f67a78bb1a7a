#include "gui/export/MainFmTasksExtension.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "gui/app/Dialogs.h"
#include "gui/app/GuiInteraction.h"
#include "gui/app/MainFm.h"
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

const char* const kNeverWarnValue = "GUIOptions\\NeverWarnOnAllowClearing";

QPushButton* ActionButton(QAction* action, QWidget* parent) {
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(action->objectName() + "Button");
    button->setMinimumWidth(100);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    button->setEnabled(action->isEnabled());
    return button;
}

// A non-owning handle on the window's settings for the task adapter (the adapter lives in the
// scheduler frame, inside the window).
IqzSettingsPtr WindowSettings(TMainFm& window) {
    if (window.Environment().Settings) return window.Environment().Settings;
    return IqzSettingsPtr(std::shared_ptr<void>(), &window.Settings());
}

}  // namespace

TMainFmTasksEnvironment DefaultMainFmTasksEnvironment() {
    TMainFmTasksEnvironment env;
    try {
        const std::string certificate = Redirection()->GetFilename("Certificate");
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

void TMainFmTasksExtension::UserAction(TMainFm& window, const std::string& caption,
                                       const std::function<void()>& body) {
    if (busy_) return;
    busy_ = true;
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
    busy_ = false;
    if (error) ShowApplicationError(window.Interaction(), error);
    window.UpdateActions();
}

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
    layout->addWidget(filterFrm_, 1);
    layout->addWidget(optionsFrm_);
    runExport_ = new QAction("Run export", page);
    runExport_->setObjectName("RunEmployeeExport");
    scheduleExport_ = new QAction("Create task", page);
    scheduleExport_->setObjectName("actScheduleEEExport");
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ActionButton(runExport_, page));
    buttons->addWidget(ActionButton(scheduleExport_, page));
    layout->addLayout(buttons);
    connect(runExport_, &QAction::triggered, this, [this, &window] {
        UserAction(window, "Run export", [this, &window] { RunEmployeeExportExecute(window); });
    });
    connect(scheduleExport_, &QAction::triggered, this, [this, &window] {
        UserAction(window, "Create task", [this, &window] { ScheduleEEExportExecute(window); });
    });
    // The operator's changes are saved at once under the selected company.
    connect(filterFrm_, &TOptionsBaseFrm::ChangedByUser, this, [this, &window] {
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
    schedulerFrm_ = new TSchedulerFrm(parent);
    schedulerFrm_->setObjectName("TasksTab");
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
    schedulerFrm_->SetCanEditParameters(
        [&window](bool& canEdit) { canEdit = window.VelData().Connected(); });
    return schedulerFrm_;
}

QWidget* TMainFmTasksExtension::CreateSchedulerSettingsTab(TMainFm& window, QWidget* parent) {
    smtpFrm_ = new TSmtpConfigFrm(parent);
    smtpFrm_->setObjectName("SchedulerTab");
    smtpFrm_->SetInteraction(&window.Interaction());
    smtpFrm_->SetSecurity(env_.SmtpSecurity);
    Guarded(window, [&] { smtpFrm_->SetConfig(LoadSmtpConfig(window.Settings(), "")); });
    connect(smtpFrm_, &TOptionsBaseFrm::ChangedByUser, this, [this, &window] {
        Guarded(window, [&] { SaveSmtpConfig(smtpFrm_->GetConfig(), window.Settings(), ""); });
    });
    return smtpFrm_;
}

QWidget* TMainFmTasksExtension::CreateImportTaskButton(TMainFm& window, QWidget* parent) {
    scheduleImport_ = new QAction("Create task", parent);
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
    Guarded(window, [&] { optionsFrm_->Clear(false); });
    Guarded(window, [&] { filterFrm_->ClearAndDisable(); });
}

void TMainFmTasksExtension::LoadPerCompanySettings(TMainFm& window, const TVelCompanyDef& company) {
    const std::string node = CompanyUniquePath(company);
    Guarded(window, [&] {
        optionsFrm_->Clear(true);
        optionsFrm_->SetOptions(LoadEEExportOptions(window.Settings(), node));
    });
    Guarded(window, [&] {
        std::unique_ptr<TMemTable> dbdt =
            window.VelData().CloneCompanyTable(company, "CUSTOM_DBDT");
        filterFrm_->Init(*dbdt, LoadEEFilter(window.Settings(), node));
    });
}

void TMainFmTasksExtension::SetDatabaseType(TMainFm&, int databaseType) {
    databaseType_ = databaseType;
    optionsFrm_->EnableAllowClearingOptions(databaseType == 0);
}

void TMainFmTasksExtension::UpdateActions(TMainFm& window) {
    const bool company = window.VelData().CanGetClCo();
    const bool connection = window.TimeClockConnectionFrame()->IsValid();
    if (runExport_) runExport_->setEnabled(connection && company);
    if (scheduleExport_) scheduleExport_->setEnabled(connection && company);
    if (scheduleImport_)
        scheduleImport_->setEnabled(company && connection &&
                                    window.ImportOptionsFrame()->IsValid());
}

// ---- checks

void TMainFmTasksExtension::CheckThatCompanyNameMatches_EEExport(TMainFm& window,
                                                                 const std::string& verb) {
    const TVelCompanyDef company = window.VelData().GetClCo();
    const std::string site = Trim(window.SiteName());
    if (SameText(site, Trim(company.CustomCompanyNumber)) || SameText(site, Trim(company.Name)))
        return;
    const std::string question = Format(
        "You are about to %s employee information from %s (%s) company into %s company. Do you "
        "want to proceed?",
        verb, company.Name, company.CustomCompanyNumber, window.SiteName());
    if (!window.Interaction().Ask(TQuestionKind::YesNo, question)) throw EAbortSilent();
}

void TMainFmTasksExtension::CheckThatClearingIsOk(TMainFm& window) {
    if (!AnyClearingAllowed(optionsFrm_->GetOptions()) || window.NeverWarnOnAllowClearing()) return;
    auto* message = new TMessageDialog(QApplication::applicationName(),
                                       "Clearing of some TimeWorks fields is allowed. Proceed?");
    std::unique_ptr<TMessageDialog> owned(message);
    TDialogHolder holder(message, &window, true);
    const bool ok = RunModal(holder) == QDialog::Accepted;
    const bool neverAgain = holder.NeverShowAgain();
    message->setParent(nullptr);
    if (!ok) throw EAbortSilent();
    window.SetNeverWarnOnAllowClearing(neverAgain);
    // Kept at once, so that the choice also survives a window that does not close normally.
    Guarded(window, [&] { window.Settings().SetAsBoolean(kNeverWarnValue, neverAgain); });
}

// ---- actions

void TMainFmTasksExtension::RunEmployeeExportExecute(TMainFm& window) {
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
    ICommonLoggerPtr logger = window.Logger();
    auto makePayroll = VelExportPayrollFactory(window.VelData().Connection(), setup.Company,
                                               filterFrm_->GetFilter(), logger, window);
    TExportConfirmInteraction interaction(&window, window.Interaction());
    RunEmployeeExport(setup, makePayroll, logger, interaction);

    TWaitScope wait(window, "Refreshing TimeWorks&Plus location and department lists");
    TSwipeClockConnection connection(setup.Connection, logger, setup.Endpoints);
    const TXMLNewDataSet employees = connection.GetEmployees();
    window.ImportOptionsFrame()->UpdateBranchAndDepartmentCodes(&employees);
}

void TMainFmTasksExtension::SavePasswordsForTasks(TMainFm& window) {
    // A task runs with the stored passwords.
    window.ConnectionFrame()->ForceSavePassword();
    window.TimeClockConnectionFrame()->ForceSavePassword();
}

void TMainFmTasksExtension::ScheduleTCImportExecute(TMainFm& window) {
    window.CheckThatCompanyNameMatches_TCImport("schedule importing of");
    SavePasswordsForTasks(window);
    window.Tabs()->setCurrentIndex(TMainFm::kTasksTab);
    const TTaskStore store =
        env_.SchedulerEnvironment ? env_.SchedulerEnvironment().Store : TTaskStore::Default();
    schedulerFrm_->AddTask(NewTCImportTask(store, window.VelData().GetClCo(),
                                           window.ImportOptionsFrame()->GetOptions()));
}

void TMainFmTasksExtension::ScheduleEEExportExecute(TMainFm& window) {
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

bool TMainFmTasksExtension::HandleEditParameters(TMainFm& window, const IScheduledTaskPtr& task) {
    if (task->Name() == "EEExport") {
        const TVelCompanyDef company = task->Company();
        std::unique_ptr<TMemTable> dbdt =
            window.VelData().CloneCompanyTable(company, "CUSTOM_DBDT");
        // The clearing choices apply to classic sites; the selected company's site type is known.
        const bool sameCompany = window.VelData().CanGetClCo() &&
                                 window.VelData().GetClCo().ClNbr == company.ClNbr &&
                                 window.VelData().GetClCo().CoNbr == company.CoNbr;
        return EditEEExportTask(
            *task, *dbdt, !sameCompany || databaseType_ == 0, &window,
            [&window](const std::string& message) { window.Interaction().ShowError(message); });
    }
    QZ_ASSERT("MainFmTasksExtension", task->Name() == "TCImport");
    // The task's company, which need not be the selected one: its stored time clock connection
    // tells which site's choices the options are shown with.
    const TVelCompanyDef company = task->Company();
    const TSwipeClockConnectionParam connection =
        LoadConnectionSettings(window.Settings(), CompanyUniquePath(company));
    return EditTCImportTask(
        *task, connection, window.VelData().CloneCompanyTable(company, "CO_E_D_CODES"),
        window.Logger(), window.Environment().TimeClock, &window,
        [&window](const std::string& message) { window.Interaction().ShowError(message); });
}
