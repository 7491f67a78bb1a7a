// The tabs of the employee export and the scheduler, and the export frames' part in the
// company handling: delegated to the window's extension, placeholders without one.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/app/MainFm.h"

namespace {
// Builds a named page holding one centred, disabled label. The page is parented to the given
// widget, and the layout and label to the page, so Qt deletes them together.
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

// When the environment has an extension, it supplies the tab's content, parented to the tab
// widget. Otherwise a placeholder named after the tab stands in. The two creators below follow the
// same rule.
QWidget* TMainFm::CreateEmployeeExportTab() {
    if (auto extension = Environment().Extension)
        return extension->CreateEmployeeExportTab(*this, Tabs());
    return PlaceholderTab("ExportTab", "The employee export is not available in this build.",
                          Tabs());
}

QWidget* TMainFm::CreateScheduledTasksTab() {
    if (auto extension = Environment().Extension)
        return extension->CreateScheduledTasksTab(*this, Tabs());
    return PlaceholderTab("TasksTab", "Scheduled tasks are not available in this build.", Tabs());
}

QWidget* TMainFm::CreateSchedulerSettingsTab() {
    if (auto extension = Environment().Extension)
        return extension->CreateSchedulerSettingsTab(*this, Tabs());
    return PlaceholderTab("SchedulerTab", "Scheduler settings are not available in this build.",
                          Tabs());
}

// Without an extension the import tab still gets a button with the same caption and object name,
// kept disabled so it does nothing.
QWidget* TMainFm::CreateImportTaskButton(QWidget* parent) {
    if (auto extension = Environment().Extension)
        return extension->CreateImportTaskButton(*this, parent);
    auto* button = new QPushButton("Create task", parent);
    button->setObjectName("CreateImportTaskButton");
    button->setEnabled(false);
    return button;
}

// The per-company steps do nothing without an extension; with one they reach its hooks, whose
// defaults are empty too.
void TMainFm::UnInitExportSettings() {
    if (auto extension = Environment().Extension) extension->UnInitPerCompanySettings(*this);
}

void TMainFm::LoadExportSettings(const TVelCompanyDef& company) {
    if (auto extension = Environment().Extension) extension->LoadPerCompanySettings(*this, company);
}

void TMainFm::SetExportDatabaseType(int databaseType) {
    if (auto extension = Environment().Extension) extension->SetDatabaseType(*this, databaseType);
}
