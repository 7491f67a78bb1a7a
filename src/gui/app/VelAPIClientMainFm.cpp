#include "gui/app/VelAPIClientMainFm.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "common/AppConfig.h"
#include "common/AppConstants.h"
#include "common/ConnectionSettings.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"
#include "gui/app/GuiInteraction.h"
#include "gui/app/WaitIndicators.h"
#include "gui/log/LoggerViewFrames.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"

QString MainFmCaption() {
    const TAppConstants& constants = AppConstants();
    return QString::fromStdString(
        Format("%s %s %s", constants.Title, FileVersionText(), constants.EditionSuffix));
}

TMainFmEnvironment DefaultMainFmEnvironment() {
    TMainFmEnvironment environment;
    environment.Redirection = Redirection();
    environment.LogOptions = DefaultSendMailLoggerOptions();
    environment.TimeClock = ConfiguredSwipeClockEndpoints();
    try {
        environment.Payroll.QueryDirectory = environment.Redirection->GetDirectory("Queries");
    } catch (const EqzException&) {
    }
    try {
        std::string certificate = environment.Redirection->GetFilename("Certificate");
        std::error_code ec;
        if (std::filesystem::is_regular_file(certificate, ec)) {
            environment.Payroll.CertificateFile = certificate;
            environment.TimeClock.CertificateFile = certificate;
        }
    } catch (const EqzException&) {
        // No Certificate entry: the system's CAs alone.
    }
    return environment;
}

TVelAPIClientMainFm::TVelAPIClientMainFm(TMainFmEnvironment environment, QWidget* parent)
    : QMainWindow(parent), environment_(std::move(environment)) {
    setObjectName("MainFm");
    resize(1084, 698);
    setMinimumSize(800, 550);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    auto* companyPanel = new QWidget(central);
    companyPanel->setObjectName("CompanyPanel");
    companyPanelLayout_ = new QVBoxLayout(companyPanel);
    companyPanelLayout_->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(central);
    tabs_->setObjectName("PageControl");
    layout->addWidget(companyPanel);
    layout->addWidget(tabs_, 1);
    setCentralWidget(central);

    connectionTab_ = new QWidget(tabs_);
    auto* connectionLayout = new QVBoxLayout(connectionTab_);
    connectionFrm_ = new TVelAPIConnectionParamFrm(connectionTab_);
    connectionFrm_->setMaximumWidth(640);
    connectionFrm_->SetSavePasswordCaption("Save password (mandatory for scheduling tasks)");
    connectionLayout->addWidget(connectionFrm_, 0, Qt::AlignTop | Qt::AlignLeft);
    connectionLayout->addStretch(1);
    tabs_->addTab(connectionTab_, "Connection settings");

    // The log view, filling the "Log" tab; its keeper's logger is the window's logger.
    logTab_ = new QWidget(tabs_);
    auto* logLayout = new QVBoxLayout(logTab_);
    ILogViewShellPtr shell =
        environment_.LogShell ? environment_.LogShell : std::make_shared<TGuiLogViewShell>(this);
    IRedirectionPtr redirection =
        environment_.Redirection ? environment_.Redirection : Redirection();
    logView_ = new TEeUtilityLoggerViewFrm(redirection, environment_.LogOptions, shell, logTab_);
    logLayout->addWidget(logView_);
    tabs_->addTab(logTab_, "Log");

    // The global wait indicator: the wait window combined with the hourglass.
    largeWait_ = std::make_shared<TLargeWaitIndicator>(this);
    SetWaitIndicator(std::make_shared<TCombinedWaitIndicator>(
        largeWait_, std::make_shared<THourglassIndicator>()));

    settings_ = environment_.Settings ? environment_.Settings : AppSettings();
    setWindowTitle(MainFmCaption());

    statusProgress_ = new TStatusBarProgress(statusBar());
    statusBar()->addWidget(statusProgress_, 1);
    progress_ = std::make_shared<TWindowProgressIndicator>(statusProgress_);
    interaction_ = environment_.Interaction ? environment_.Interaction
                                            : std::make_shared<TGuiInteraction>(this, progress_);

    ICommonLogger& log = *Logger();
    try {
        std::string file = environment_.UserLogFile.empty() ? redirection->GetFilename("Log")
                                                            : environment_.UserLogFile;
        logView_->Keeper().StartLoggingToFile(file);
    } catch (...) {
        log.StopException();
    }
    logView_->OnError = [this](std::exception_ptr error) {
        ShowApplicationError(*interaction_, error);
    };
    log.LogDebug("Caption: " + windowTitle().toStdString());
    log.LogDebug("Timestamp: " + DateToText(Now()));

    connectionFrm_->SetParam(LoadVelAPIConnectionParam(log, *settings_, ""));
    connect(connectionFrm_, &TOptionsBaseFrm::ChangedByUser, this,
            &TVelAPIClientMainFm::SaveConnectionFrame);
    connect(connectionFrm_, &TVelAPIConnectionParamFrm::HelpRequested, this,
            [this](const QString& text) { interaction_->ShowMessage(text.toStdString()); });

    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(200);
    connect(idleTimer_, &QTimer::timeout, this, [this] { UpdateActions(); });
    idleTimer_->start();
}

TVelAPIClientMainFm::~TVelAPIClientMainFm() {
    try {
        logView_->Keeper().StopLoggingToFile();
    } catch (...) {
    }
    SetWaitIndicator(nullptr);  // the plain hourglass again
    progress_.reset();
}

ICommonLoggerPtr TVelAPIClientMainFm::Logger() const {
    return logView_->Logger();
}

void TVelAPIClientMainFm::StartWait(const std::string& text) {
    progress_->StartWait(text);
}
void TVelAPIClientMainFm::EndWait() {
    progress_->EndWait();
}
void TVelAPIClientMainFm::StartProgress(const std::string& text, int total) {
    progress_->StartProgress(text, total);
}
void TVelAPIClientMainFm::Step() {
    progress_->Step();
}
void TVelAPIClientMainFm::EndProgress() {
    progress_->EndProgress();
}

void TVelAPIClientMainFm::UpdateActions() {}

void TVelAPIClientMainFm::RunUserAction(const QString& caption, const std::function<void()>& body) {
    if (busy_) return;
    busy_ = true;
    ICommonLogger& log = *Logger();
    std::exception_ptr error;
    try {
        TLogBlockScope block(log, Format("User clicked \"%s\"", caption.toStdString()));
        try {
            body();
        } catch (...) {
            log.PassthroughException();
        }
    } catch (...) {
        error = std::current_exception();
    }
    busy_ = false;
    if (error) ShowApplicationError(*interaction_, error);
    UpdateActions();
}

void TVelAPIClientMainFm::ShowError(std::exception_ptr error) {
    ShowApplicationError(*interaction_, error);
}

void TVelAPIClientMainFm::InsertTab(int index, QWidget* page, const QString& caption) {
    tabs_->insertTab(std::min(index, tabs_->indexOf(logTab_)), page, caption);
}

void TVelAPIClientMainFm::SaveConnectionFrame() {
    try {
        SaveVelAPIConnectionParam(connectionFrm_->GetParam(), *settings_, "");
    } catch (...) {
        Logger()->StopException();
    }
    UpdateActions();
}
