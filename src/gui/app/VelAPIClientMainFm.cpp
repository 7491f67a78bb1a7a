/*
 * Builds and runs the shell window that the payroll tools derive from. The constructor lays out
 * the company panel above the tab widget, creates the connection and log tabs, the worker, the
 * wait and progress indicators and the operator interface, loads the stored connection settings
 * and starts a 200 ms timer that keeps the enable rules current. Progress calls made on the worker
 * are relayed to the window's thread, with steps batched between hand-overs. RunUserAction runs
 * one action at a time between the worker's StartAction and EndAction, and the destructor shuts
 * the worker down before file logging stops.
 */
#include "gui/app/VelAPIClientMainFm.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

#include "common/AppConfig.h"
#include "common/AppConstants.h"
#include "common/ConnectionSettings.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"
#include "gui/app/ActionButton.h"
#include "gui/app/GuiInteraction.h"
#include "gui/app/GuiThread.h"
#include "gui/app/GuiWorker.h"
#include "gui/app/WaitIndicators.h"
#include "gui/app/WorkerInteraction.h"
#include "gui/log/LoggerViewFrames.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"

QString MainFmCaption() {
    const TAppConstants& constants = AppConstants();
    return QString::fromStdString(
        Format("%s %s %s", constants.Title, FileVersionText(), constants.EditionSuffix));
}

// Example: a 1280 x 720 area less a 10 x 36 frame leaves 1270 x 684, so the result is 1084 x 684.
// An 800 x 500 area gives 790 x 464, which is raised to 800 x 550. An invalid or empty area, as
// when no screen is known, gives 1084 x 698.
QSize FirstMainFmSize(const QSize& available, const QSize& frame) {
    const QSize described(1084, 698);
    const QSize minimum(800, 550);
    if (!available.isValid() || available.isEmpty()) return described;
    return described.boundedTo(available - frame).expandedTo(minimum);
}

namespace {
// Title bar and borders, until the window manager tells.
const QSize kFrameGuess(10, 36);
}  // namespace

// Settings, LogShell, Interaction and Extension stay null, so the window falls back on its own
// defaults. A missing Queries entry leaves the query directory at its default. The certificate is
// given to both servers only when it names an existing regular file, and the error_code form of
// is_regular_file reports false instead of throwing.
TMainFmEnvironment DefaultMainFmEnvironment() {
    TMainFmEnvironment environment;
    environment.Redirection = Redirection();
    environment.LogOptions = DefaultSendMailLoggerOptions();
    environment.TimeClock = ConfiguredSwipeClockEndpoints();
    environment.Payroll.ImportTimeoutSeconds = GetAppConfig().PayrollImportTimeoutSeconds;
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
    setMinimumSize(800, 550);
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(FirstMainFmSize(screen ? screen->availableGeometry().size() : QSize(), kFrameGuess));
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
    tabs_->addTab(connectionTab_, "&Connection settings");

    // The log view, filling the "Log" tab; its keeper's logger is the window's logger.
    logTab_ = new QWidget(tabs_);
    auto* logLayout = new QVBoxLayout(logTab_);
    // A null shell or redirection in the environment falls back on the GUI shell and the global
    // redirection. The redirection chosen here also names the log file below.
    ILogViewShellPtr shell =
        environment_.LogShell ? environment_.LogShell : std::make_shared<TGuiLogViewShell>(this);
    IRedirectionPtr redirection =
        environment_.Redirection ? environment_.Redirection : Redirection();
    logView_ = new TEeUtilityLoggerViewFrm(redirection, environment_.LogOptions, shell, logTab_);
    logLayout->addWidget(logView_);
    tabs_->addTab(logTab_, "&Log");

    // The global wait indicator: the wait window combined with the hourglass. Its Cancel button
    // stops the worker's work where that is safe.
    worker_ = new TGuiWorker(this);
    largeWait_ = std::make_shared<TLargeWaitIndicator>(this);
    largeWait_->OnCancel = [this] { worker_->RequestCancel(); };
    connect(worker_, &TGuiWorker::CancelOffered, this,
            [this](bool offered) { largeWait_->OfferCancel(offered); });
    SetWaitIndicator(std::make_shared<TCombinedWaitIndicator>(
        largeWait_, std::make_shared<THourglassIndicator>()));

    settings_ = environment_.Settings ? environment_.Settings : AppSettings();
    setWindowTitle(MainFmCaption());

    statusProgress_ = new TStatusBarProgress(statusBar());
    statusBar()->addWidget(statusProgress_, 1);
    progress_ = std::make_shared<TWindowProgressIndicator>(statusProgress_, largeWait_);
    // The environment's interaction, or message boxes on this window, is wrapped with the worker
    // so that work on the worker can use it.
    interaction_ = std::make_shared<TWorkerInteraction>(
        environment_.Interaction ? environment_.Interaction
                                 : std::make_shared<TGuiInteraction>(this, progress_),
        *worker_);

    ICommonLogger& log = *Logger();
    // A log file that cannot be opened is logged and dropped, so the window still opens and logs
    // to its view.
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

    // The settings are loaded before ChangedByUser is connected, so filling the frame does not
    // save it straight back.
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

// The worker stops first, so no work still running reaches the log or the progress indicator torn
// down below. A failure to stop file logging is ignored.
TVelAPIClientMainFm::~TVelAPIClientMainFm() {
    worker_->ShutDown();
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

// Counts still waiting from the worker are shown before the text changes. CheckCancelled lets a
// requested cancel stop the work here, before anything new is shown.
void TVelAPIClientMainFm::StartWait(const std::string& text) {
    HandOverSteps();
    worker_->CheckCancelled();
    RunOnGuiThread([&] { progress_->StartWait(text); });
}
void TVelAPIClientMainFm::EndWait() {
    HandOverSteps();
    RunOnGuiThread([&] { progress_->EndWait(); });
}
void TVelAPIClientMainFm::StartProgress(const std::string& text, int total) {
    HandOverSteps();
    worker_->CheckCancelled();
    RunOnGuiThread([&] { progress_->StartProgress(text, total); });
}
// On the window's thread each step is shown at once. On the worker, steps only add to
// pendingSteps_ and are handed over once 50 ms have passed since the last hand-over. For example,
// 3000 cards converted in 120 ms are handed over at about 50 and 100 ms, with the rest flushed by
// EndProgress.
void TVelAPIClientMainFm::Step() {
    if (OnGuiThread()) {
        progress_->Step();
    } else {
        ++pendingSteps_;
        if (std::chrono::steady_clock::now() - lastHandOver_ >= kCountInterval) HandOverSteps();
    }
    worker_->CheckCancelled();
}
void TVelAPIClientMainFm::EndProgress() {
    HandOverSteps();
    RunOnGuiThread([&] { progress_->EndProgress(); });
}

// The clock restarts on every call, even with nothing pending. The count is taken and zeroed in
// one step, and only a positive count is passed on.
void TVelAPIClientMainFm::HandOverSteps() {
    lastHandOver_ = std::chrono::steady_clock::now();
    const int steps = std::exchange(pendingSteps_, 0);
    if (steps > 0) RunOnGuiThread([&] { progress_->Advance(steps); });
}

// The worker counts too, so work started outside RunUserAction also disables the actions.
bool TVelAPIClientMainFm::Busy() const {
    return busy_ || worker_->Running();
}

void TVelAPIClientMainFm::UpdateActions() {}

// Runs only on the first show. The real frame is the difference between the frame and client
// geometries. The window only ever shrinks to fit, then its outer rectangle is clamped into the
// area. Example: with an area 0..1279 wide and an outer width of 1100 at left 300, min(300, 180) =
// 180 moves it to 180; a window wider than the area lands on the area's left edge.
void TVelAPIClientMainFm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (placed_) return;
    placed_ = true;
    // Once the frame is known: the whole window on the screen it opened on.
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize size = FirstMainFmSize(available.size(), frame);
    if (size.width() < width() || size.height() < height()) resize(size.boundedTo(this->size()));
    QRect outer = frameGeometry();
    if (!available.contains(outer)) {
        outer.moveLeft(std::max(available.left(),
                                std::min(outer.left(), available.right() - outer.width() + 1)));
        outer.moveTop(std::max(available.top(),
                               std::min(outer.top(), available.bottom() - outer.height() + 1)));
        move(outer.topLeft());
    }
}

// busy_ makes a second call while an action runs return at once. The inner handler hands the
// exception to the logger inside the block. Whatever leaves the block is kept, so the block is
// closed, busy_ cleared and the worker's action ended before the error is shown and the actions
// are updated.
void TVelAPIClientMainFm::RunUserAction(const QString& caption, const std::function<void()>& body) {
    if (busy_) return;
    busy_ = true;
    worker_->StartAction();
    ICommonLogger& log = *Logger();
    std::exception_ptr error;
    try {
        TLogBlockScope block(log,
                             Format("User clicked \"%s\"", PlainCaption(caption).toStdString()));
        try {
            body();
        } catch (...) {
            log.PassthroughException();
        }
    } catch (...) {
        error = std::current_exception();
    }
    busy_ = false;
    worker_->EndAction();
    if (error) ShowApplicationError(*interaction_, error);
    UpdateActions();
}

void TVelAPIClientMainFm::ShowError(std::exception_ptr error) {
    ShowApplicationError(*interaction_, error);
}

// Example: with Connection at 0 and Log at 1, InsertTab(1, …) and then InsertTab(2, …) both land
// just before Log, which stays last.
void TVelAPIClientMainFm::InsertTab(int index, QWidget* page, const QString& caption) {
    tabs_->insertTab(std::min(index, tabs_->indexOf(logTab_)), page, caption);
}

// Saving is skipped while the frame reports an address problem. A failed save is logged, not
// shown, and the enable rules are evaluated on either path.
void TVelAPIClientMainFm::SaveConnectionFrame() {
    // A half-typed port is shown beside the field; it is saved once it is a port.
    if (!connectionFrm_->AddressProblem().isEmpty()) {
        UpdateActions();
        return;
    }
    try {
        SaveVelAPIConnectionParam(connectionFrm_->GetParam(), *settings_, "");
    } catch (...) {
        Logger()->StopException();
    }
    UpdateActions();
}
