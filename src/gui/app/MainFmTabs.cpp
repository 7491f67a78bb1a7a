// The tabs of the employee export and the scheduler, and the export frames' part in the
// company handling. The export and scheduler frames plug in here.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/app/MainFm.h"

namespace {
QWidget* PlaceholderTab(const QString& name, const QString& text, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    layout->addWidget(label);
    return page;
}
}  // namespace

QWidget* TMainFm::CreateEmployeeExportTab() {
    return PlaceholderTab("ExportTab", "The employee export is not available in this build.", Tabs());
}

QWidget* TMainFm::CreateScheduledTasksTab() {
    return PlaceholderTab("TasksTab", "Scheduled tasks are not available in this build.", Tabs());
}

QWidget* TMainFm::CreateSchedulerSettingsTab() {
    return PlaceholderTab("SchedulerTab", "Scheduler settings are not available in this build.", Tabs());
}

QWidget* TMainFm::CreateImportTaskButton(QWidget* parent) {
    auto* button = new QPushButton("Create task", parent);
    button->setObjectName("CreateImportTaskButton");
    button->setEnabled(false);
    return button;
}

void TMainFm::UnInitExportSettings() {}

void TMainFm::LoadExportSettings(const TVelCompanyDef&) {}

void TMainFm::SetExportDatabaseType(int) {}
