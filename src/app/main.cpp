// Program entry: no argument opens the main window, one argument runs that task unattended.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/AppConfig.h"
#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/Guid.h"
#include "common/SettingsRegistry.h"
#include "common/StandardOutput.h"
#include "common/TextUtils.h"
#include "log/LogFileRetention.h"
#include "scheduler/JobLogTidy.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "scheduler/TaskRunStop.h"
#include "scheduler/TaskRunner.h"

#if defined(VELMORA_WITH_GUI)
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "gui/app/MainFm.h"
#include "gui/export/MainFmTasksExtension.h"
#endif

namespace {

constexpr int kTaskDidNotRun = 3;

// Task mode's stderr lines end up in job.log, one line per fact (SQLite's messages may span
// several).
std::string OneLine(const std::string& text) {
    return Trim(ReplaceAll(ReplaceAll(ReplaceAll(text, "\r\n", " "), "\r", " "), "\n", " "));
}

// Task mode: runs the task and returns its result code (0 to 3). Creates no window and no
// QApplication. The runner refuses an identifier that is not a braced GUID (it becomes a
// folder name) like any other task that cannot be opened: result 3 and the failure mail.
int RunTaskMode(const std::string& taskId) {
    // Before any other thread exists: a stop signal then ends the run with a trace.
    auto printLine = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    std::shared_ptr<TTaskRunStop> stop = TTaskRunStop::Install(printLine);
    TLogRetention retention = ConfiguredLogRetention();
    TidyJobLog(STDERR_FILENO, retention.UserLogMaxBytes, retention.UserLogFilesKept);
    TTaskRunOptions options;
    options.MailOnWarnings = true;
    options.UseOverrideEmail = false;
    options.IncludeUserLog = false;
    options.MailOnSuccess = false;
    IqzSettingsPtr appSettings;
    try {
        CheckAppSettingsUsable();
        appSettings = AppSettings();
        options.ReportMails = GetAppConfig().TaskReportMails;
        ITaskAdapterPtr adapter = CreateSwipeClockTaskAdapter(appSettings);
        TTaskRunEnvironment environment = DefaultTaskRunEnvironment(appSettings);
        environment.Stop = stop;
        return ExecuteScheduledTask(taskId, adapter, options, environment);
    } catch (...) {
        // No settings or no redirection file: the task cannot even be looked for.
        std::string message = CurrentExceptionMessage();
        std::fprintf(stderr, "Task %s did not run: %s\n", taskId.c_str(), OneLine(message).c_str());
        if (appSettings) {
            std::string failure =
                SendErrorNotificationEmail(DefaultTaskMailer(appSettings), "unknown task failed",
                                           "Unexpected error:\r\n" + message, "", false);
            if (!failure.empty())
                std::fprintf(stderr, "The report mail was not sent: %s\n",
                             OneLine(failure).c_str());
        }
        return kTaskDidNotRun;
    }
}

// The main window caption: title, file version and edition suffix joined by blanks. A build
// without a version leaves two blanks between title and suffix.
std::string MainWindowCaption() {
    const TAppConstants& constants = AppConstants();
    return Format("%s %s %s", constants.Title, FileVersionText(), constants.EditionSuffix);
}

bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

int RunWindowMode(int argc, char** argv) {
#if defined(VELMORA_WITH_GUI)
    if (!HaveDisplay()) {
        std::fprintf(stderr, "No display to open the main window on; pass a task identifier.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(AppConstants().Title));
    try {
        CheckAppSettingsUsable();
    } catch (const EqzException& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        QMessageBox::critical(nullptr, QString::fromStdString(AppConstants().Title),
                              QString::fromStdString(e.Message()));
        return 1;
    }
    QApplication::setDesktopFileName("velmora-tw-import");
    QApplication::setWindowIcon(QIcon::fromTheme("velmora-tw-import"));
    TMainFmEnvironment environment = DefaultMainFmEnvironment();
    environment.Extension = std::make_shared<TMainFmTasksExtension>();
    TMainFm window(std::move(environment));
    window.setWindowTitle(QString::fromStdString(MainWindowCaption()));
    window.show();
    return app.exec();
#else
    (void)argc;
    (void)argv;
    (void)HaveDisplay;
    std::fprintf(stderr, "%s: this build has no main window; pass a task identifier.\n",
                 MainWindowCaption().c_str());
    return 1;
#endif
}

const char* const kUsage =
    "Usage: velmora-tw-import [TASK-ID]\n"
    "  Without an argument: opens the main window.\n"
    "  TASK-ID (a braced GUID, as velmora-tw-task list shows it): runs that task without a\n"
    "  window and exits 0 (success), 1 (warnings), 2 (errors) or 3 (the task did not run).\n"
    "  An unknown option is a usage error (exit code 2).\n"
    "  --help      this text\n"
    "  --version   the program's version\n";

}  // namespace

int main(int argc, char** argv) {
    // The process-wide values (application key, settings version 2, suffix "Advanced") are
    // fixed in AppConstants() before anything reads them.
    AppConstants();
    if (argc > 1) {
        std::string first = argv[1];
        if (first == "--help" || first == "-h") {
            std::fputs(kUsage, stdout);
            return StandardOutputWritten("velmora-tw-import") ? 0 : 1;
        }
        if (first == "--version") {
            std::printf("%s %s\n", AppConstants().ExecutableName.c_str(),
                        FileVersionText().c_str());
            return StandardOutputWritten("velmora-tw-import") ? 0 : 1;
        }
        // An option this program does not have is a mistake, never a task to run (and mail
        // about as "unknown task failed").
        if (!first.empty() && first[0] == '-') {
            std::fprintf(stderr, "Unknown option %s\n%s", first.c_str(), kUsage);
            return 2;
        }
        return RunTaskMode(first);  // further arguments are ignored
    }
    return RunWindowMode(argc, argv);
}
