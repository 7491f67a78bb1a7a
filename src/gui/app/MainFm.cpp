/*
 * Builds and drives the main window of the time clock import: a company tab with the TimeWorks
 * connection and external application settings, an import tab with the payroll and batch grids and
 * the import options, and the Run and Preview import actions. A company change clears every
 * per-company frame, loads that company's saved settings and, when the login is valid, reads the
 * TimeWorks site on the worker thread, so that the options know the site's kind and name. Edits by
 * the operator are saved under the company's node as they happen. Run and Preview copy the frames
 * into a TImportSource on the window's thread and hand it to work on the worker.
 */
#include "gui/app/MainFm.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "gui/app/ActionButton.h"
#include "gui/app/Dialogs.h"
#include "gui/app/GuiWorker.h"
#include "gui/app/WaitIndicators.h"
#include "gui/payroll/SortedGrid.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"
#include "gui/payroll/VelmoraCompanySelectorFrm.h"
#include "gui/payroll/VelmoraDsFrm.h"
#include "gui/timeclock/ImportPreviewFrm.h"
#include "gui/timeclock/SwipeClockConnectionParamFrm.h"
#include "gui/timeclock/TCImportOptionsFrm.h"
#include "payroll/HttpsTransport.h"
#include "payroll/MemTable.h"
#include "payroll/tcimport/TimeClockImportRun.h"
#include "timeclock/import/TCImportOptionsContext.h"
#include "timeclock/import/TimeClockData.h"

namespace {
// Settings key of the never-warn choice, read in the constructor and written back in the
// destructor.
const char* const kNeverWarnValue = "GUIOptions\\NeverWarnOnAllowClearing";

// True only for an EAbortSilent or a type derived from it; ReadSite treats every other exception
// as a failed read.
bool IsCancelled(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbortSilent&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

TMainFm::TMainFm(TMainFmEnvironment environment, QWidget* parent)
    : TVelTCImportMainNewFm(std::move(environment), parent) {
    CompanySelector()->ShowBothNumberAndName();
    // Two more company datasets under TMP_CO, linked by CL_NBR and CO_NBR; ReadSite later clones
    // CO_E_D_CODES for the import options.
    VelData().AddDS({"CUSTOM_DBDT", true, "TMP_CO", "CL_NBR;CO_NBR"});
    VelData().AddDS({"CO_E_D_CODES", true, "TMP_CO", "CL_NBR;CO_NBR"});
    // A setting that cannot be read is logged and the default false is kept, so the window still
    // opens.
    try {
        neverWarnOnAllowClearing_ = Settings().GetAsBoolean(kNeverWarnValue);
    } catch (...) {
        Logger()->StopException();
    }
    BuildCompanyTab();
    InsertTab(kExportTab, CreateEmployeeExportTab(), "&Employee export");
    BuildImportTab();
    InsertTab(kTasksTab, CreateScheduledTasksTab(), "&Scheduled tasks");
    InsertTab(kSchedulerTab, CreateSchedulerSettingsTab(), "Sche&duler settings");

    // The frames are cleared before their ChangedByUser signals are connected, so nothing the
    // clearing emits can reach the save slots.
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
    // Every tab stays in sight: no scrolling tab bar, and the window never narrower than it.
    Tabs()->setUsesScrollButtons(false);
    Tabs()->tabBar()->setElideMode(Qt::ElideNone);
    // The width of the bar with every tab at its full text, plus the frame on both sides and 24
    // pixels of slack; a bar hint of 600 with a 1-pixel frame gives 600 + 2 + 24 = 626.
    const int tabsWidth = Tabs()->tabBar()->sizeHint().width() +
                          2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 24;
    setMinimumSize(std::max(minimumWidth(), tabsWidth), minimumHeight());
    // The window opens on the export tab when the connection frame is already valid, otherwise on
    // the connection tab.
    Tabs()->setCurrentIndex(ConnectionFrame()->IsValid() ? kExportTab : kConnectionTab);
    UpdateActions();
}

TMainFm::~TMainFm() {
    try {
        // A destructor must not throw, so a failed save is only logged.
        Settings().SetAsBoolean(kNeverWarnValue, neverWarnOnAllowClearing_);
    } catch (...) {
        Logger()->StopException();
    }
    // Stops company-change callbacks into a window that is being destroyed.
    VelData().Unadvise(this);
}

void TMainFm::BuildCompanyTab() {
    auto* layout = new QVBoxLayout(CompanyTab());
    tcConnectionFrm_ = new TSwipeClockConnectionParamFrm(CompanyTab());
    tcConnectionFrm_->SetCaptions("TimeWorks connection",
                                  "Save &password (mandatory for scheduling tasks)");
    tcConnectionFrm_->setMaximumWidth(640);
    extAppFrm_ = new TExtAppSettingsFrm(CompanyTab());
    layout->addWidget(tcConnectionFrm_, 0, Qt::AlignLeft);
    layout->addWidget(extAppFrm_, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

void TMainFm::BuildImportTab() {
    auto* layout = new QVBoxLayout(ImportTab());
    auto* splitter = new QSplitter(Qt::Vertical, ImportTab());
    // The batch frame moves from its place into the upper pane of the splitter.
    PrPrBatchFrame()->setParent(splitter);
    splitter->addWidget(PrPrBatchFrame());
    auto* scroll = new QScrollArea(splitter);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent, because setWidget makes the scroll area its owner.
    importOptionsFrm_ = new TTCImportOptionsFrm();
    scroll->setWidget(importOptionsFrm_);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 1);
    // The options pane gets three times the spare height of the grids, and neither pane can be
    // dragged shut.
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);
    // Five payrolls and batches in sight; the options below scroll instead.
    for (QTableView* grid :
         {PrPrBatchFrame()->Payrolls()->Grid(), PrPrBatchFrame()->Batches()->Grid()}) {
        // A row as the grid draws it: the text with the cell's padding.
        const int row = std::max(grid->verticalHeader()->defaultSectionSize(),
                                 grid->fontMetrics().lineSpacing() + 10);
        // Room for a horizontal scroll bar too, which a narrow window gives the grid.
        grid->setMinimumHeight(grid->horizontalHeader()->sizeHint().height() + 5 * row +
                               grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                               2 * grid->frameWidth() + 4);
    }
    // With the minimum heights set above, a 25-pixel header, rows of max(24, 16 + 10) = 26, a
    // 16-pixel scroll bar and a 1-pixel frame give 25 + 5 × 26 + 16 + 2 + 4 = 177 pixels per grid.
    layout->addWidget(splitter, 1);

    auto* bar = new QHBoxLayout();
    statusLabel_ = new QLabel(ImportTab());
    statusLabel_->setObjectName("ImportStatusLabel");
    QFont bold = statusLabel_->font();
    bold.setBold(true);
    statusLabel_->setFont(bold);
    // Both actions start enabled here; UpdateActions decides their state from then on.
    runAction_ = new QAction("&Run import", this);
    runAction_->setObjectName("RunAction");
    previewAction_ = new QAction("&Preview import", this);
    previewAction_->setObjectName("PreviewAction");
    connect(runAction_, &QAction::triggered, this, [this] { RunActionExecute(); });
    connect(previewAction_, &QAction::triggered, this, [this] { PreviewActionExecute(); });
    // After a failed read of the site: what happened, and a way to try again.
    readSiteAgain_ = new QPushButton("Read the site &again", ImportTab());
    readSiteAgain_->setObjectName("ReadSiteAgainButton");
    readSiteAgain_->hide();
    // The retry runs as an operator action named after the button, and it reads only when the
    // login differs from the one the options were built with.
    connect(readSiteAgain_, &QPushButton::clicked, this,
            [this] { RunUserAction(readSiteAgain_->text(), [this] { ReadSiteIfChanged(); }); });
    bar->addWidget(statusLabel_, 1);
    bar->addWidget(readSiteAgain_);
    bar->addWidget(ActionButton(previewAction_, ImportTab()));
    bar->addWidget(ActionButton(runAction_, ImportTab()));
    bar->addWidget(CreateImportTaskButton(ImportTab()));
    layout->addLayout(bar);
}

// Logs a step's exception instead of passing it on, so that a failing frame does not stop the
// steps that follow it.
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
    // Repainting between clearing and loading shows the emptied window while the new company
    // loads.
    repaint();
    // With no company selected, every frame stays cleared.
    if (newCompany.HasValue) LoadPerCompanySettings(newCompany.Value);
    repaint();
    UpdateActions();
}

void TMainFm::UnInitPerCompanySettings() {
    // Each frame is cleared in its own guarded step, so a failure in one still lets the others be
    // cleared.
    Guarded([this] { tcConnectionFrm_->Clear(false); });
    Guarded([this] {
        importOptionsFrm_->Clear(false);
        statusLabel_->clear();
        readSiteAgain_->hide();
    });
    Guarded([this] {
        extAppFrm_->Clear();
        extAppFrm_->setEnabled(false);
    });
    // An unknown site: unless a company's number or name is this text itself, the name check
    // before an import then asks the operator.
    siteName_ = "???";
    Guarded([this] { UnInitExportSettings(); });
}

void TMainFm::LoadPerCompanySettings(const TVelCompanyDef& company) {
    LoadCompanyFrames(company);
    // Without a usable TimeWorks login there is nothing to read, so the company tab is shown for
    // the operator to enter one.
    if (!tcConnectionFrm_->IsValid()) {
        Tabs()->setCurrentIndex(kCompanyTab);
        return;
    }
    // A failed or cancelled read is logged and shown here rather than passed on, because a company
    // change has no action to end.
    try {
        ReadSite(company);
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        Logger()->StopException();
        ShowError(error);
    }
}

void TMainFm::LoadCompanyFrames(const TVelCompanyDef& company) {
    const std::string node = CompanyUniquePath(company);
    Guarded([&] {
        TSwipeClockConnectionParam param = LoadConnectionSettings(Settings(), node);
        // A password typed without "Save password" lasts for the session.
        auto typed = sessionPasswords_.find(node);
        // A saved password comes first; the password typed in this session only fills an empty
        // one.
        if (param.Password.empty() && typed != sessionPasswords_.end())
            param.Password = typed->second;
        tcConnectionFrm_->SetParam(param);
    });
    Guarded([&] { extAppFrm_->SetSettings(LoadExtAppSettings(Settings(), node)); });
    Guarded([&] { LoadExportSettings(company); });
}

void TMainFm::ReadSite(const TVelCompanyDef& company) {
    const std::string node = CompanyUniquePath(company);
    try {
        TTCImportOptionsContext context;
        const TSwipeClockConnectionParam param = tcConnectionFrm_->GetParam();
        const TSwipeClockEndpoints endpoints = Environment().TimeClock;
        const ICommonLoggerPtr logger = Logger();
        // The read runs on the worker as cancellable work; this thread waits in the worker's event
        // loop while the worker fills context by reference.
        Worker().Run(
            [&] { GetTCImportOptionsContext(param, logger, context, this, Now(), endpoints); },
            true);
        siteName_ = context.SiteName;
        readSiteAgain_->hide();
        importOptionsFrm_->setEnabled(true);
        // A DatabaseType of 1 is shown as TimeWorks Plus, any other value as TimeWorks.
        statusLabel_->setText(context.DatabaseType == 1 ? "TimeWorks Plus" : "TimeWorks");
        SetExportDatabaseType(context.DatabaseType);
        // The options frame receives ownership of a copy of this company's CO_E_D_CODES table.
        std::unique_ptr<TMemTable> codes = VelData().CloneCompanyTable(company, "CO_E_D_CODES");
        TTCImportOptions options;
        // The saved options are loaded for this company node and this kind of site.
        LoadTCImportOptions(Settings(), node, context.DatabaseType, options);
        importOptionsFrm_->Init(options, context, std::move(codes));
    } catch (...) {
        // Nothing of the site is known: the actions that need it stay off until a read works.
        siteName_ = "???";
        importOptionsFrm_->Clear(false);
        const bool cancelled = IsCancelled(std::current_exception());
        statusLabel_->setText(cancelled ? "Reading the TimeWorks site was cancelled."
                                        : "The TimeWorks site could not be read.");
        readSiteAgain_->show();
        // A cancelled read is rethrown with its own type; any other error is replaced below by one
        // that names the server and the site.
        if (cancelled) throw;
        // The first line says which service and which site; the core's words follow.
        throw EqzException(Format("TimeWorks at %s: the site of client # %s could not be read.\n%s",
                                  ServerOfUrl(Environment().TimeClock.Api12Url),
                                  tcConnectionFrm_->GetParam().Site, CurrentExceptionMessage()));
    }
}
void TMainFm::SaveTimeClockConnection() {
    // With no company selected there is no node to save under.
    if (!VelData().CanGetClCo()) return;
    Guarded([this] {
        const TSwipeClockConnectionParam param = tcConnectionFrm_->GetParam();
        // The password is kept for the session even when the frame does not store it, so that
        // LoadCompanyFrames can restore it.
        sessionPasswords_[CompanyNode()] = param.Password;
        SaveConnectionSettings(param, Settings(), CompanyNode());
    });
    // The login's validity decides whether Run and Preview are enabled.
    UpdateActions();
}

void TMainFm::SaveImportOptions() {
    // ReadSite enables the frame once it holds a site's options; while the frame is disabled, its
    // contents would overwrite the stored options, so nothing is saved.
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
    // The site is read again when its login changed: the import options and the export options
    // both depend on its kind.
    if ((index != kImportTab && index != kExportTab) || Busy()) return;
    try {
        if (tcConnectionFrm_->IsValid() &&
            !importOptionsFrm_->IsInitializedWithParams(tcConnectionFrm_->GetParam())) {
            // The login has changed since the options were built, so everything is cleared,
            // reloaded and read again.
            UnInitPerCompanySettings();
            if (VelData().CanGetClCo()) LoadPerCompanySettings(VelData().GetClCo());
            // LoadPerCompanySettings may have switched to the company tab, so the tab the operator
            // chose is selected again.
            Tabs()->setCurrentIndex(index);
        }
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        Logger()->StopException();
        ShowError(error);
    }
    UpdateActions();
}

void TMainFm::ReadSiteIfChanged() {
    if (!VelData().CanGetClCo() || !tcConnectionFrm_->IsValid() ||
        importOptionsFrm_->IsInitializedWithParams(tcConnectionFrm_->GetParam()))
        return;
    const TVelCompanyDef company = VelData().GetClCo();
    UnInitPerCompanySettings();
    // The frames are reloaded from the saved settings before the read; unlike in TabChanged, the
    // read's error is not caught here.
    LoadCompanyFrames(company);
    // A site that cannot be read ends the action with its error: nothing of what follows
    // would be about the right site.
    ReadSite(company);
}

void TMainFm::CheckThatCompanyNameMatches_TCImport(const std::string& verb) {
    const TVelCompanyDef company = VelData().GetClCo();
    const std::string site = Trim(siteName_);
    // A trimmed site name equal to the company's custom number or its name passes without a
    // question.
    if (SameText(site, Trim(company.CustomCompanyNumber)) || SameText(site, Trim(company.Name)))
        return;
    const std::string question = Format(
        "You are about to %s timeclock information from \"%s\" company into \"%s\" (%s) "
        "company. Do you want to proceed?",
        verb, siteName_, company.Name, company.CustomCompanyNumber);
    // Answering No aborts the action silently, with no error shown.
    if (!Interaction().Ask(TQuestionKind::YesNo, question)) throw EAbortSilent();
}

// Copies everything the import needs on the window's thread, so the work reads its inputs from
// this copy and not from the frames.
TMainFm::TImportSource TMainFm::ReadImportSource() {
    TImportSource source;
    source.Connection = tcConnectionFrm_->GetParam();
    source.Options = importOptionsFrm_->GetOptions();
    source.Consolidated = extAppFrm_->GetSettings().ConsolidatedDatabase;
    source.Endpoints = Environment().TimeClock;
    source.Payroll = VelData().Connection();
    source.Logger = Logger();
    source.Progress = this;  // the status bar and the wait window, from the worker too
    return source;
}

TTimeClockImportData TMainFm::TImportSource::Data(const TVelPayrollBatchDef& batch,
                                                  const TImportWarningsCheck& warningsCheck) const {
    // The batch's period and company select the data; warningsCheck decides whether data with
    // warnings may be sent.
    return ::GetTimeClockData(Connection, Options, Logger, *Payroll, Consolidated,
                              TTimeClockPeriod{batch.PeriodBeginDate, batch.PeriodEndDate},
                              batch.Company, Endpoints, warningsCheck, Progress);
}

TTimeClockConversion TMainFm::TImportSource::Recs(const TVelPayrollBatchDef& batch) const {
    return ::GetTimeClockRecs(Connection, Options, Logger, *Payroll, Consolidated,
                              TTimeClockPeriod{batch.PeriodBeginDate, batch.PeriodEndDate},
                              batch.Company, Endpoints, Progress);
}

bool TMainFm::AskToSendWithWarnings(const TImportProblems& problems) {
    // Gives the operator's answer to sending despite warnings; it is reached from the worker
    // through the warnings check.
    return Interaction().Ask(TQuestionKind::YesNo, ImportWarningsQuestion(problems));
}

TTimeClockImportData TMainFm::GetTimeClockData(const TVelPayrollBatchDef& batch) {
    const TImportSource source = ReadImportSource();
    TTimeClockImportData data;
    // The work is cancellable; data is filled on the worker and read here only after Run has
    // returned.
    Worker().Run(
        [&] {
            data = source.Data(batch, [this](const TImportProblems& problems) {
                return AskToSendWithWarnings(problems);
            });
        },
        true);
    return data;
}

TTimeClockConversion TMainFm::GetTimeClockRecs(const TVelPayrollBatchDef& batch) {
    const TImportSource source = ReadImportSource();
    TTimeClockConversion conversion;
    Worker().Run([&] { conversion = source.Recs(batch); }, true);
    return conversion;
}

void TMainFm::CheckThatPayrollIsWorking() {
    const TMemTable& payrolls = VelData().GetDS("TMP_PR");
    // Without a STATUS field, or with a null status, there is nothing to check.
    if (!payrolls.HasField("STATUS") || payrolls.FieldByName("STATUS").IsNull()) return;
    const std::string value = Trim(payrolls.FieldByName("STATUS").AsText());
    // Only a status other than the working one leads to a question.
    if (value == kWorkingPayrollStatus) return;
    const TVelPayrollDef payroll = VelData().GetPr();
    const std::string question = Format(
        "The payroll of %s, run %d, has the status \"%s\", not the working status \"%s\"; "
        "the server may refuse the import. Do you want to proceed?",
        FormatDate(payroll.CheckDate, '-'), payroll.RunNumber, value, kWorkingPayrollStatus);
    if (!Interaction().Ask(TQuestionKind::YesNo, question)) throw EAbortSilent();
}

namespace {
// Holds back the core's plain "completed" message so that the window can say what was
// accepted.
class TImportResultInteraction : public IUserInteraction {
  public:
    explicit TImportResultInteraction(IUserInteraction& inner) : inner_(inner) {}
    bool Ask(TQuestionKind kind, const std::string& text) override {
        return inner_.Ask(kind, text);
    }
    void ShowMessage(const std::string& text) override {
        const std::string completed = "Timeclock import completed";
        // rfind at position 0 tests for the prefix; the rest of the text is what the check before
        // sending found.
        if (text.rfind(completed, 0) == 0) {
            Completed = true;
            Checked = text.substr(completed.size());  // what the check before sending found
        } else {
            inner_.ShowMessage(text);
        }
    }
    void ShowError(const std::string& text) override { inner_.ShowError(text); }
    void StartWait(const std::string& text) override { inner_.StartWait(text); }
    void EndWait() override { inner_.EndWait(); }
    void StartProgress(const std::string& text, int total) override {
        inner_.StartProgress(text, total);
    }
    void Step() override { inner_.Step(); }
    void EndProgress() override { inner_.EndProgress(); }
    bool Completed = false;
    std::string Checked;

  private:
    IUserInteraction& inner_;
};
}  // namespace

void TMainFm::RunActionExecute() {
    RunUserAction(runAction_->text(), [this] {
        const TImportSource source = ReadImportSource();
        LogTCImportOptions(*Logger(), source.Options);
        // Both checks run on the window's thread before any work starts, and an answer of No ends
        // the action silently.
        CheckThatPayrollIsWorking();
        CheckThatCompanyNameMatches_TCImport("import");
        const TVelPayrollBatchDef batch = VelData().GetPrBatch();
        // The import run reports through this wrapper, so its plain "completed" message is held
        // back and replaced below.
        TImportResultInteraction result(Interaction());
        TTimeClockImportOutcome outcome;
        // The batch check, the time clock data and the import run on the worker; Cancel stops
        // the import until the moment its data is sent.
        Worker().Run(
            [&] {
                outcome = RunTimeClockImport(
                    *source.Logger, batch, *source.Payroll,
                    source.Options.AllowImportToBatchesWithUserEarningLines,
                    [&](const TVelPayrollBatchDef& chosen) {
                        // Errors refuse the import with their list; with warnings the operator
                        // decides (asked on the window's thread).
                        TTimeClockImportData data =
                            source.Data(chosen, [this](const TImportProblems& problems) {
                                return AskToSendWithWarnings(problems);
                            });
                        // The last point where Cancel works: once the data is built, a pending
                        // Cancel ends the import here, and after that Cancel is withdrawn for the
                        // sending.
                        Worker().CheckCancelled();
                        Worker().SetCancellable(false);
                        return data;
                    },
                    result);
            },
            true, "Run import");
        // Shown only when the run reported completion; 1 accepted line reads "1 check line
        // accepted", 3 read "3 check lines accepted", followed by what the check found.
        if (result.Completed)
            Interaction().ShowMessage(
                Format("Timeclock import completed: %d check line%s accepted, none rejected.",
                       outcome.Accepted, outcome.Accepted == 1 ? "" : "s") +
                result.Checked);
    });
}

void TMainFm::PreviewActionExecute() {
    RunUserAction(previewAction_->text(), [this] {
        const TImportSource source = ReadImportSource();
        LogTCImportOptions(*Logger(), source.Options);
        const TVelPayrollBatchDef batch = VelData().GetPrBatch();
        LogVelPayrollBatchDef(*Logger(), batch);
        TTimeClockConversion conversion;
        // The conversion is cancellable as a whole, because a preview sends nothing.
        Worker().Run([&] { conversion = source.Recs(batch); }, true, "Preview import");
        LogImportProblems(*Logger(), conversion.Problems);
        TImportPreview preview =
            TImportPreview::Build(std::move(conversion.Recs), std::move(conversion.Problems));
        Logger()->LogEvent(
            Format("%d lines would be imported", static_cast<int>(preview.Lines.size())));
        const QString period =
            QString::fromStdString(Format("Period %s to %s", FormatDate(batch.PeriodBeginDate, '-'),
                                          FormatDate(batch.PeriodEndDate, '-')));
        TImportPreviewFrm frame(std::move(preview), period);
        // A ShowPreview hook, when one is set, takes the place of the modal dialog.
        if (ShowPreview)
            ShowPreview(frame);
        else
            DialogEngine(&frame, this, false, TDialogButtons::OkOnly);
    });
}

void TMainFm::UpdateActions() {
    TVelTCImportMainNewFm::UpdateActions();
    bool canImport = false;
    // Any error while testing readiness counts as not ready, so both actions are disabled.
    try {
        canImport = !Busy() && tcConnectionFrm_->IsValid() && VelData().CanGetPrBatch() &&
                    importOptionsFrm_->IsValid();
    } catch (...) {
        canImport = false;
    }
    runAction_->setEnabled(canImport);
    previewAction_->setEnabled(canImport);
    // An extension's failure is ignored, so it cannot stop the window's own update.
    if (auto extension = Environment().Extension) {
        try {
            extension->UpdateActions(*this);
        } catch (...) {
        }
    }
}
