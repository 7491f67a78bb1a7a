#include "gui/app/MainFm.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "gui/app/Dialogs.h"
#include "gui/app/WaitIndicators.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"
#include "gui/payroll/VelmoraCompanySelectorFrm.h"
#include "gui/payroll/VelmoraDsFrm.h"
#include "gui/timeclock/ImportPreviewFrm.h"
#include "gui/timeclock/SwipeClockConnectionParamFrm.h"
#include "gui/timeclock/TCImportOptionsFrm.h"
#include "payroll/MemTable.h"
#include "payroll/tcimport/TimeClockImportRun.h"
#include "timeclock/import/TCImportOptionsContext.h"
#include "timeclock/import/TimeClockData.h"

namespace {
const char* const kNeverWarnValue = "GUIOptions\\NeverWarnOnAllowClearing";

QToolButton* ActionButton(QAction* action, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumWidth(100);
    return button;
}
}  // namespace

TMainFm::TMainFm(TMainFmEnvironment environment, QWidget* parent)
    : TVelTCImportMainNewFm(std::move(environment), parent) {
    CompanySelector()->ShowBothNumberAndName();
    VelData().AddDS({"CUSTOM_DBDT", true, "TMP_CO", "CL_NBR;CO_NBR"});
    VelData().AddDS({"CO_E_D_CODES", true, "TMP_CO", "CL_NBR;CO_NBR"});
    try {
        neverWarnOnAllowClearing_ = Settings().GetAsBoolean(kNeverWarnValue);
    } catch (...) {
        Logger()->StopException();
    }
    BuildCompanyTab();
    InsertTab(kExportTab, CreateEmployeeExportTab(), "Employee export");
    BuildImportTab();
    InsertTab(kTasksTab, CreateScheduledTasksTab(), "Scheduled tasks");
    InsertTab(kSchedulerTab, CreateSchedulerSettingsTab(), "Scheduler settings");

    UnInitPerCompanySettings();
    connect(tcConnectionFrm_, &TOptionsBaseFrm::ChangedByUser, this,
            &TMainFm::SaveTimeClockConnection);
    connect(importOptionsFrm_, &TOptionsBaseFrm::ChangedByUser, this, &TMainFm::SaveImportOptions);
    connect(extAppFrm_, &TOptionsBaseFrm::ChangedByUser, this, &TMainFm::SaveExtAppSettings);
    VelData().Advise(this, [this](TVelData&, const TNullableVelCompanyDef&,
                                  const TNullableVelCompanyDef& newCompany) {
        HandleCompanyChanged(newCompany);
    });
    connect(Tabs(), &QTabWidget::currentChanged, this, &TMainFm::TabChanged);
    Tabs()->setCurrentIndex(ConnectionFrame()->IsValid() ? kExportTab : kConnectionTab);
    UpdateActions();
}

TMainFm::~TMainFm() {
    try {
        Settings().SetAsBoolean(kNeverWarnValue, neverWarnOnAllowClearing_);
    } catch (...) {
        Logger()->StopException();
    }
    VelData().Unadvise(this);
}

void TMainFm::BuildCompanyTab() {
    auto* layout = new QVBoxLayout(CompanyTab());
    tcConnectionFrm_ = new TSwipeClockConnectionParamFrm(CompanyTab());
    tcConnectionFrm_->SetCaptions("TimeWorks connection",
                                  "Save password (mandatory for scheduling tasks)");
    tcConnectionFrm_->setMaximumWidth(640);
    extAppFrm_ = new TExtAppSettingsFrm(CompanyTab());
    layout->addWidget(tcConnectionFrm_, 0, Qt::AlignLeft);
    layout->addWidget(extAppFrm_, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

void TMainFm::BuildImportTab() {
    auto* layout = new QVBoxLayout(ImportTab());
    auto* splitter = new QSplitter(Qt::Vertical, ImportTab());
    PrPrBatchFrame()->setParent(splitter);
    splitter->addWidget(PrPrBatchFrame());
    auto* scroll = new QScrollArea(splitter);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    importOptionsFrm_ = new TTCImportOptionsFrm();
    scroll->setWidget(importOptionsFrm_);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);
    PrPrBatchFrame()->setMinimumHeight(84);
    layout->addWidget(splitter, 1);

    auto* bar = new QHBoxLayout();
    statusLabel_ = new QLabel(ImportTab());
    statusLabel_->setObjectName("ImportStatusLabel");
    QFont bold = statusLabel_->font();
    bold.setBold(true);
    statusLabel_->setFont(bold);
    runAction_ = new QAction("Run import", this);
    runAction_->setObjectName("RunAction");
    previewAction_ = new QAction("Preview import", this);
    previewAction_->setObjectName("PreviewAction");
    connect(runAction_, &QAction::triggered, this, [this] { RunActionExecute(); });
    connect(previewAction_, &QAction::triggered, this, [this] { PreviewActionExecute(); });
    bar->addWidget(statusLabel_, 1);
    bar->addWidget(ActionButton(previewAction_, ImportTab()));
    bar->addWidget(ActionButton(runAction_, ImportTab()));
    bar->addWidget(CreateImportTaskButton(ImportTab()));
    layout->addLayout(bar);
}

void TMainFm::Guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        Logger()->StopException();
    }
}

std::string TMainFm::CompanyNode() const {
    return CompanyUniquePath(VelData().GetClCo());
}

void TMainFm::HandleCompanyChanged(const TNullableVelCompanyDef& newCompany) {
    UnInitPerCompanySettings();
    repaint();
    if (newCompany.HasValue) LoadPerCompanySettings(newCompany.Value);
    repaint();
    UpdateActions();
}

void TMainFm::UnInitPerCompanySettings() {
    Guarded([this] { tcConnectionFrm_->Clear(false); });
    Guarded([this] {
        importOptionsFrm_->Clear(false);
        statusLabel_->clear();
    });
    Guarded([this] {
        extAppFrm_->Clear();
        extAppFrm_->setEnabled(false);
    });
    siteName_ = "???";
    Guarded([this] { UnInitExportSettings(); });
}

void TMainFm::LoadPerCompanySettings(const TVelCompanyDef& company) {
    const std::string node = CompanyUniquePath(company);
    Guarded([&] { tcConnectionFrm_->SetParam(LoadConnectionSettings(Settings(), node)); });
    Guarded([&] { extAppFrm_->SetSettings(LoadExtAppSettings(Settings(), node)); });
    Guarded([&] { LoadExportSettings(company); });
    if (!tcConnectionFrm_->IsValid()) {
        Tabs()->setCurrentIndex(kCompanyTab);
        return;
    }
    try {
        TTCImportOptionsContext context;
        GetTCImportOptionsContext(tcConnectionFrm_->GetParam(), Logger(), context, &WaitIndicator(),
                                  Now(), Environment().TimeClock);
        siteName_ = context.SiteName;
        importOptionsFrm_->setEnabled(true);
        statusLabel_->setText(context.DatabaseType == 1 ? "TimeWorks Plus" : "TimeWorks");
        SetExportDatabaseType(context.DatabaseType);
        std::unique_ptr<TMemTable> codes = VelData().CloneCompanyTable(company, "CO_E_D_CODES");
        TTCImportOptions options;
        LoadTCImportOptions(Settings(), node, context.DatabaseType, options);
        importOptionsFrm_->Init(options, context, std::move(codes));
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        importOptionsFrm_->Clear(false);
        statusLabel_->clear();
        Logger()->StopException();
        ShowError(error);
    }
}

void TMainFm::SaveTimeClockConnection() {
    if (!VelData().CanGetClCo()) return;
    Guarded([this] {
        SaveConnectionSettings(tcConnectionFrm_->GetParam(), Settings(), CompanyNode());
    });
    UpdateActions();
}

void TMainFm::SaveImportOptions() {
    if (!VelData().CanGetClCo() || !importOptionsFrm_->isEnabled()) return;
    Guarded([this] {
        SaveTCImportOptions(importOptionsFrm_->GetOptions(), Settings(), CompanyNode());
    });
    UpdateActions();
}

void TMainFm::SaveExtAppSettings() {
    if (!VelData().CanGetClCo()) return;
    Guarded([this] { ::SaveExtAppSettings(extAppFrm_->GetSettings(), Settings(), CompanyNode()); });
}

void TMainFm::TabChanged(int index) {
    if (index != kImportTab || Busy()) return;
    try {
        if (tcConnectionFrm_->IsValid() &&
            !importOptionsFrm_->IsInitializedWithParams(tcConnectionFrm_->GetParam())) {
            UnInitPerCompanySettings();
            if (VelData().CanGetClCo()) LoadPerCompanySettings(VelData().GetClCo());
            Tabs()->setCurrentIndex(kImportTab);
        }
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        Logger()->StopException();
        ShowError(error);
    }
    UpdateActions();
}

void TMainFm::CheckThatCompanyNameMatches_TCImport(const std::string& verb) {
    const TVelCompanyDef company = VelData().GetClCo();
    const std::string site = Trim(siteName_);
    if (SameText(site, Trim(company.CustomCompanyNumber)) || SameText(site, Trim(company.Name)))
        return;
    const std::string question = Format(
        "You are about to %s timeclock information from \"%s\" company into \"%s\" (%s) "
        "company. Do you want to proceed?",
        verb, siteName_, company.Name, company.CustomCompanyNumber);
    if (!Interaction().Ask(TQuestionKind::YesNo, question)) throw EAbortSilent();
}

TTimeClockImportData TMainFm::GetTimeClockData(const TVelPayrollBatchDef& batch) {
    const TTCImportOptions options = importOptionsFrm_->GetOptions();
    return ::GetTimeClockData(tcConnectionFrm_->GetParam(), options, Logger(),
                              *VelData().Connection(),
                              extAppFrm_->GetSettings().ConsolidatedDatabase,
                              TTimeClockPeriod{batch.PeriodBeginDate, batch.PeriodEndDate},
                              batch.Company, Environment().TimeClock);
}

TTimeClockRecs TMainFm::GetTimeClockRecs(const TVelPayrollBatchDef& batch) {
    const TTCImportOptions options = importOptionsFrm_->GetOptions();
    return ::GetTimeClockRecs(tcConnectionFrm_->GetParam(), options, Logger(),
                              *VelData().Connection(),
                              extAppFrm_->GetSettings().ConsolidatedDatabase,
                              TTimeClockPeriod{batch.PeriodBeginDate, batch.PeriodEndDate},
                              batch.Company, Environment().TimeClock);
}

void TMainFm::RunActionExecute() {
    RunUserAction(runAction_->text(), [this] {
        const TTCImportOptions options = importOptionsFrm_->GetOptions();
        LogTCImportOptions(*Logger(), options);
        CheckThatCompanyNameMatches_TCImport("import");
        RunTimeClockImport(
            *Logger(), VelData().GetPrBatch(), *VelData().Connection(),
            options.AllowImportToBatchesWithUserEarningLines,
            [this](const TVelPayrollBatchDef& batch) { return GetTimeClockData(batch); },
            Interaction());
    });
}

void TMainFm::PreviewActionExecute() {
    RunUserAction(previewAction_->text(), [this] {
        const TTCImportOptions options = importOptionsFrm_->GetOptions();
        LogTCImportOptions(*Logger(), options);
        const TVelPayrollBatchDef batch = VelData().GetPrBatch();
        LogVelPayrollBatchDef(*Logger(), batch);
        TImportPreview preview = TImportPreview::Build(GetTimeClockRecs(batch));
        Logger()->LogEvent(
            Format("%d lines would be imported", static_cast<int>(preview.Lines.size())));
        const QString period =
            QString::fromStdString(Format("Period %s to %s", FormatDate(batch.PeriodBeginDate, '-'),
                                          FormatDate(batch.PeriodEndDate, '-')));
        TImportPreviewFrm frame(std::move(preview), period);
        if (ShowPreview)
            ShowPreview(frame);
        else
            DialogEngine(&frame, this, false, TDialogButtons::OkOnly);
    });
}

void TMainFm::UpdateActions() {
    TVelTCImportMainNewFm::UpdateActions();
    bool canImport = false;
    try {
        canImport = !Busy() && tcConnectionFrm_->IsValid() && VelData().CanGetPrBatch() &&
                    importOptionsFrm_->IsValid();
    } catch (...) {
        canImport = false;
    }
    runAction_->setEnabled(canImport);
    previewAction_->setEnabled(canImport);
    if (auto extension = Environment().Extension) {
        try {
            extension->UpdateActions(*this);
        } catch (...) {
        }
    }
}
