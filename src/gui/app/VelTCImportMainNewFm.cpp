/*
 * Adds the payroll side to the shell: a "Get data" button beside the company selector in the
 * company panel, the payroll data with its data sets, and the company settings and import tabs
 * with the batch frame. The action connects to the server inside RunUserAction and becomes
 * "Refresh data" once it succeeds.
 */
#include "gui/app/VelTCImportMainNewFm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "gui/app/ActionButton.h"
#include "gui/app/GuiWorker.h"
#include "gui/app/OptionsBaseFrm.h"
#include "gui/app/WaitIndicators.h"
#include "gui/app/WorkerVelConnection.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"
#include "gui/payroll/VelmoraCompanySelectorFrm.h"
#include "gui/payroll/VelmoraDsFrm.h"

TVelTCImportMainNewFm::TVelTCImportMainNewFm(TMainFmEnvironment environment, QWidget* parent)
    : TVelAPIClientMainFm(std::move(environment), parent) {
    connectToVel_ = new QAction("&Get data", this);
    connectToVel_->setObjectName("ConnectToVel");
    connect(connectToVel_, &QAction::triggered, this, [this] { ConnectToVelExecute(); });
    // The payroll data stays on the window's thread; its calls to the server run on the worker.
    velData_ = std::make_unique<TVelData>(Logger(), Environment().Payroll, WaitIndicator(),
                                          WorkerVelConnectionFactory(Worker()));
    // Both data sets are added before the selector and the batch frame are initialised on the
    // data; PR_BATCH names TMP_PR, which is added just before it.
    velData_->AddDS({"TMP_PR", false, "TMP_CO", "CL_NBR;CO_NBR"});
    velData_->AddDS({"PR_BATCH", true, "TMP_PR", "CL_NBR;PR_NBR"});

    auto* row = new QHBoxLayout();
    connectButton_ = ActionButton(connectToVel_, this);
    connectButton_->setMinimumWidth(110);
    companySelector_ = new TVelmoraCompanySelectorFrm(this);
    row->addWidget(connectButton_);
    row->addSpacing(8);
    row->addWidget(companySelector_, 1);
    CompanyPanelLayout()->addLayout(row);
    companySelector_->Init(*velData_);
    // The rethrow puts the error in flight so StopException can log it before it is shown.
    companySelector_->OnError = [this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            Logger()->StopException();
        }
        ShowError(error);
    };

    companyTab_ = new QWidget(Tabs());
    companyTab_->setObjectName("CompanyTab");
    // Indices 1 and 2 place the two tabs between Connection settings and Log.
    InsertTab(1, companyTab_, "Compan&y settings");
    importTab_ = new QWidget(Tabs());
    importTab_->setObjectName("ImportTab");
    InsertTab(2, importTab_, "&Timeclock data import");
    prBatchFrm_ = new TVelmoraPrPrBatchFrm(importTab_);
    prBatchFrm_->Init(*velData_);
    connect(prBatchFrm_, &TVelmoraPrPrBatchFrm::SelectionChanged, this,
            [this] { UpdateActions(); });

    // Enter in the password field is "Get data"; the tab order runs from the company panel at
    // the top to the tabs below it.
    connect(ConnectionFrame()->PasswordEdit, &QLineEdit::returnPressed, this, [this] {
        // The enable rule is evaluated first, so Enter acts on the frame's current contents rather
        // than on the last idle update.
        UpdateActions();
        if (connectToVel_->isEnabled()) connectToVel_->trigger();
    });
    QWidget::setTabOrder(connectButton_, companySelector_->ClientList());
    QWidget::setTabOrder(companySelector_->ClientList(), companySelector_->CompanyList());
    QWidget::setTabOrder(companySelector_->CompanyList(), Tabs());
}

// velData_ is destroyed right after this body, while the frames, as Qt children, would only go
// with the base window, so they are deleted here first.
TVelTCImportMainNewFm::~TVelTCImportMainNewFm() {
    // The frames that follow the payroll data go before it; logging out no longer waits on
    // the worker.
    Worker().ShutDown();
    delete prBatchFrm_;
    delete companySelector_;
    velData_.reset();
}

// A silent abort passes through unchanged. Any other payroll error is rethrown with the server's
// address and port ahead of the core's message. The caption changes only when Connect returns, so
// the next click is logged under the new caption.
void TVelTCImportMainNewFm::ConnectToVelExecute() {
    RunUserAction(connectToVel_->text(), [this] {
        const TVelAPIConnectionParam param = ConnectionFrame()->GetParam();
        try {
            velData_->Connect(param);
        } catch (const EAbortSilent&) {
            throw;
        } catch (const EqzException& e) {
            // The first line says which service; the core's words follow.
            throw EqzException(
                Format("The Velmora payroll server at %s:%d did not give its "
                       "clients and companies.\n%s",
                       param.APIServerAddress, param.APIServerPort, e.Message()));
        }
        connectToVel_->setText("Re&fresh data");
    });
}

void TVelTCImportMainNewFm::UpdateActions() {
    TVelAPIClientMainFm::UpdateActions();
    // Enabled only while no action or work runs and the connection frame holds valid settings.
    connectToVel_->setEnabled(!Busy() && ConnectionFrame()->IsValid());
}
