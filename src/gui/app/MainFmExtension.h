#pragma once

#include <memory>

#include "common/ConnectionSettings.h"

class QWidget;
class TMainFm;

// What the employee export and the scheduler add to the main window. Their frames live in a
// library above this one; the program hands an implementation to the window through
// TMainFmEnvironment::Extension. Without one the three tabs show a placeholder.
class IMainFmExtension {
  public:
    virtual ~IMainFmExtension() = default;
    // The content of the tabs "Employee export", "Scheduled tasks" and "Scheduler settings".
    virtual QWidget* CreateEmployeeExportTab(TMainFm& window, QWidget* parent) = 0;
    virtual QWidget* CreateScheduledTasksTab(TMainFm& window, QWidget* parent) = 0;
    virtual QWidget* CreateSchedulerSettingsTab(TMainFm& window, QWidget* parent) = 0;
    // The "Create task" button of the import tab.
    virtual QWidget* CreateImportTaskButton(TMainFm& window, QWidget* parent) = 0;
    // The export frames' part in the company handling (each call is guarded by the window).
    virtual void UnInitPerCompanySettings(TMainFm&) {}
    virtual void LoadPerCompanySettings(TMainFm&, const TVelCompanyDef&) {}
    virtual void SetDatabaseType(TMainFm&, int /*databaseType*/) {}
    // Enable rules of the extension's actions, evaluated with the window's.
    virtual void UpdateActions(TMainFm&) {}
};

using IMainFmExtensionPtr = std::shared_ptr<IMainFmExtension>;
