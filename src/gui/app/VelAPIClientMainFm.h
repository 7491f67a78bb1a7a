#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "common/Redirection.h"
#include "common/Settings.h"
#include "common/UserInteraction.h"
#include "gui/app/MainFmExtension.h"
#include "log/SendMailLogger.h"
#include "payroll/VelAPIConnection.h"
#include "timeclock/SwipeClockEndpoints.h"

class QLabel;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class TEeUtilityLoggerViewFrm;
class TGuiWorker;
class TLargeWaitIndicator;
class TStatusBarProgress;
class TVelAPIConnectionParamFrm;
class TWindowProgressIndicator;

// What the window is built on. DefaultMainFmEnvironment() gives the installation's; tests
// hand in their own settings, simulator endpoints and a scripted operator.
struct TMainFmEnvironment {
    IqzSettingsPtr Settings;  // null: AppSettings()
    TVelServerEnvironment Payroll;
    TSwipeClockEndpoints TimeClock;
    IRedirectionPtr Redirection;  // the Log, LogArchives and SevenZipDll aliases
    std::string UserLogFile;      // empty: the Log alias
    TSendMailLoggerOptions LogOptions;
    ILogViewShellPtr LogShell;        // null: the save dialog and xdg-open
    IUserInteractionPtr Interaction;  // null: message boxes on the window
    IMainFmExtensionPtr Extension;    // the export and scheduler tabs; null: placeholders
};

TMainFmEnvironment DefaultMainFmEnvironment();

// The shell of the integration tools: tabs "Connection settings" and "Log", the company panel
// at the top, the status bar with its progress panel, the settings store, the logger with its
// log view, the wait indicators and the payroll connection settings.
class TVelAPIClientMainFm : public QMainWindow, public IProgressIndicator {
    Q_OBJECT
  public:
    explicit TVelAPIClientMainFm(TMainFmEnvironment environment, QWidget* parent = nullptr);
    ~TVelAPIClientMainFm() override;

    ICommonLoggerPtr Logger() const;
    IqzSettings& Settings() const { return *settings_; }
    // The operator interface; usable from work on the worker thread.
    IUserInteraction& Interaction() const { return *interaction_; }
    // Runs the window's network work off its thread (see TGuiWorker).
    TGuiWorker& Worker() const { return *worker_; }
    const TMainFmEnvironment& Environment() const { return environment_; }

    // IProgressIndicator, delegated to the window's progress indicator; usable from the worker.
    // Counts from the worker reach the window at most every kCountInterval (a conversion counts
    // thousands of cards in a blink) and in full before the count or a wait text changes.
    void StartWait(const std::string& text) override;
    void EndWait() override;
    void StartProgress(const std::string& text, int total) override;
    void Step() override;
    void EndProgress() override;

    QTabWidget* Tabs() const { return tabs_; }
    QWidget* ConnectionTab() const { return connectionTab_; }
    QWidget* LogTab() const { return logTab_; }
    TVelAPIConnectionParamFrm* ConnectionFrame() const { return connectionFrm_; }
    TEeUtilityLoggerViewFrm* LogView() const { return logView_; }
    TStatusBarProgress* StatusProgress() const { return statusProgress_; }
    TLargeWaitIndicator* LargeWait() const { return largeWait_.get(); }

    // Evaluates every action's enable rule (also done whenever the window is idle).
    virtual void UpdateActions();
    // An action or a piece of work is running: every action is disabled.
    bool Busy() const;

  protected:
    void showEvent(QShowEvent* event) override;
    // Runs an action in its block "User clicked \"caption\"": errors are logged once and shown
    // by the application's error display; a silent abort shows nothing. Actions never overlap.
    void RunUserAction(const QString& caption, const std::function<void()>& body);
    // Logs the exception in flight (StopException) and shows it; for guarded steps.
    void ShowError(std::exception_ptr error);
    // Inserts a tab before the "Log" tab.
    void InsertTab(int index, QWidget* page, const QString& caption);
    QVBoxLayout* CompanyPanelLayout() const { return companyPanelLayout_; }

  private:
    void SaveConnectionFrame();
    // Shows the steps counted on the worker since the last hand-over.
    void HandOverSteps();
    static constexpr std::chrono::milliseconds kCountInterval{50};

    TMainFmEnvironment environment_;
    IqzSettingsPtr settings_;
    QTabWidget* tabs_;
    QWidget* connectionTab_;
    QWidget* logTab_;
    QVBoxLayout* companyPanelLayout_;
    TVelAPIConnectionParamFrm* connectionFrm_;
    TEeUtilityLoggerViewFrm* logView_;
    TStatusBarProgress* statusProgress_;
    std::shared_ptr<TLargeWaitIndicator> largeWait_;
    std::shared_ptr<TWindowProgressIndicator> progress_;
    int pendingSteps_ = 0;  // counted on the worker, not shown yet
    std::chrono::steady_clock::time_point lastHandOver_;
    IUserInteractionPtr interaction_;
    TGuiWorker* worker_;
    QTimer* idleTimer_;
    bool busy_ = false;
    bool placed_ = false;
};

// Title, file version and edition suffix.
QString MainFmCaption();

// The window's first size: 1084 x 698, limited to the available screen area less the window
// frame, and never below the minimum of 800 x 550.
QSize FirstMainFmSize(const QSize& available, const QSize& frame);
