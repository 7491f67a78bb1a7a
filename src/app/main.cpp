// Program entry: no argument opens the main window, one argument runs that task unattended.
#include <cstdio>
#include <string>

#include "common/AppConstants.h"
#include "common/Guid.h"

#if defined(VELMORA_WITH_GUI)
#include <QApplication>
#include <QMainWindow>
#endif

namespace {

constexpr int kTaskDidNotRun = 3;

int RunTaskMode(const std::string& taskId) {
    if (!IsBracedGuid(taskId)) {
        std::fprintf(stderr, "Invalid task identifier: %s\n", taskId.c_str());
        return kTaskDidNotRun;
    }
    std::fprintf(stderr, "Task %s not found\n", taskId.c_str());
    return kTaskDidNotRun;
}

int RunWindowMode(int argc, char** argv) {
#if defined(VELMORA_WITH_GUI)
    QApplication app(argc, argv);
    const TAppConstants& constants = AppConstants();
    QApplication::setApplicationName(QString::fromStdString(constants.Title));
    QMainWindow window;
    window.setWindowTitle(QString::fromStdString(constants.Title + " " + FileVersionText() + " " +
                                                 constants.EditionSuffix));
    window.show();
    return app.exec();
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "This build has no main window; pass a task identifier.\n");
    return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return RunTaskMode(argv[1]);
    return RunWindowMode(argc, argv);
}
