// The main window while it works: network calls on the worker with the wait window painted and
// input refused, Cancel before anything is sent and during a slow read, closing during a call,
// passwords kept for the session, the first size on a small screen, quiet input of the server
// address and type-ahead in the lists.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "common/ConnectionSettings.h"
#include "gui/app/GuiWorker.h"
#include "gui/app/WaitIndicators.h"
#include "gui/payroll/SortedGrid.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"
#include "gui/payroll/VelmoraCompanySelectorFrm.h"
#include "gui/payroll/VelmoraDsFrm.h"
#include "gui/timeclock/ImportPreviewFrm.h"
#include "gui/timeclock/SwipeClockConnectionParamFrm.h"
#include "gui/timeclock/TCImportOptionsFrm.h"

using namespace gui_test;

namespace {

class MainWindowWorkTest : public TWindowTest {
  protected:
    void SetUp() override {
        TWindowTest::SetUp();
        SaveVelAPIConnectionParam(BureauLogin(*sims), *env->Settings(), "");
    }
    void TearDown() override {
        window.reset();
        TWindowTest::TearDown();
    }
    void OpenWindow() {
        window = std::make_unique<TMainFm>(env->Make());
        window->show();
        ProcessEvents();
    }
    void Connect() {
        window->UpdateActions();
        ASSERT_TRUE(window->ConnectToVel()->isEnabled());
        window->ConnectToVel()->trigger();
        ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    }
    void Choose(const std::string& company) {
        ASSERT_TRUE(ChooseInList(window->CompanySelector()->CompanyList(), company)) << company;
        window->UpdateActions();
    }
    // Runs `during` once the work has started and its wait window is up.
    void WhenWaiting(std::function<void()> during) {
        auto* poll = new QTimer(window.get());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, during] {
            QDialog* wait = window->LargeWait()->Window();
            if (!window->Worker().Running() || !wait || !wait->isVisible()) return;
            poll->stop();
            during();
            poll->deleteLater();
        });
        poll->start();
    }
    static void Click(QWidget* widget, QPoint at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(widget, &event);
        }
    }

    std::unique_ptr<TMainFm> window;
};

// Counts the paint events of one top-level window and its children.
class TPaintCounter : public QObject {
  public:
    explicit TPaintCounter(std::function<QWidget*()> window) : window_(std::move(window)) {
        qApp->installEventFilter(this);
    }
    ~TPaintCounter() override { qApp->removeEventFilter(this); }
    int Count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* window = window_();
        if (event->type() == QEvent::Paint && widget && window && widget->window() == window)
            ++Count;
        return false;
    }

  private:
    std::function<QWidget*()> window_;
};

TEST_F(MainWindowWorkTest, SlowAnswerKeepsTheWaitWindowPaintedAndRefusesClicks) {
    SaveConnectionSettings(NorthwindSite(), *env->Settings(),
                           CompanyUniquePath(kNorthwindStaffing));
    OpenWindow();
    window->Tabs()->setCurrentIndex(TMainFm::kConnectionTab);
    // The login passes; the first table arrives late.
    sims->Payroll.Control("fault", R"({"kind": "delay", "seconds": 2, "skip": 1})");
    TPaintCounter paints([this]() -> QWidget* { return window->LargeWait()->Window(); });
    std::vector<std::string> texts;
    int paintedBefore = -1, paintedAfter = -1, tabAfterClick = -1;
    bool followed = false;
    Qt::WindowFlags minMax;
    WhenWaiting([&] {
        texts = window->LargeWait()->Texts();
        paintedBefore = paints.Count;
        // Repainting the wait window is handled while the call still runs.
        window->LargeWait()->Window()->update();
        QCoreApplication::processEvents();
        paintedAfter = paints.Count;
        QTabBar* bar = window->Tabs()->tabBar();
        Click(bar, bar->tabRect(TMainFm::kLogTab).center());
        tabAfterClick = window->Tabs()->currentIndex();
        // The main window moves: the wait window goes with it.
        QDialog* wait = window->LargeWait()->Window();
        window->move(window->pos() + QPoint(60, 40));
        QCoreApplication::processEvents();
        followed =
            (wait->frameGeometry().center() - window->frameGeometry().center()).manhattanLength() <=
            2;
        minMax =
            wait->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    });
    window->ConnectToVel()->trigger();
    ProcessEvents();

    ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    ASSERT_FALSE(texts.empty()) << "the wait window was never up during the call";
    EXPECT_EQ(texts.front(), "Getting data from Velmora");
    EXPECT_GT(paintedAfter, paintedBefore);
    EXPECT_EQ(tabAfterClick, TMainFm::kConnectionTab);
    EXPECT_TRUE(followed);
    EXPECT_FALSE(minMax);
    // Nothing was kept to be replayed afterwards, and the data arrived.
    EXPECT_EQ(window->Tabs()->currentIndex(), TMainFm::kConnectionTab);
    EXPECT_EQ(window->ConnectToVel()->text(), "Re&fresh data");
    EXPECT_FALSE(window->Worker().Running());
    EXPECT_EQ(window->LargeWait()->Window(), nullptr);
}

TEST_F(MainWindowWorkTest, CancelBeforeSendingSendsNothingAndShowsNothing) {
    SaveConnectionSettings(NorthwindSite(), *env->Settings(),
                           CompanyUniquePath(kNorthwindStaffing));
    OpenWindow();
    Connect();
    Choose("NW01");
    ASSERT_TRUE(window->RunAction()->isEnabled());
    // The time cards arrive late; the operator cancels meanwhile.
    sims->TimeClock.Control("fault", R"({"kind": "delay", "seconds": 2})");
    env->Operator->QueueAnswer(true, "NW01 Northwind Staffing");
    bool offered = false;
    WhenWaiting([&] {
        QPushButton* cancel = window->LargeWait()->CancelButton();
        offered = cancel && cancel->isVisible();
        if (offered) cancel->click();
    });
    window->RunAction()->trigger();

    EXPECT_TRUE(offered);
    EXPECT_EQ(sims->Payroll.Control("imports"), "[]");
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_TRUE(env->Operator->Messages.empty());
    EXPECT_EQ(env->Operator->OpenWaits, 0);
    // The window works as before: the import goes through when not cancelled.
    env->Operator->QueueAnswer(true, "NW01 Northwind Staffing");
    window->RunAction()->trigger();
    ASSERT_EQ(env->Operator->Messages.size(), 1u);
    EXPECT_EQ(env->Operator->Messages.front().rfind("Timeclock import completed: ", 0), 0u)
        << env->Operator->Messages.front();
    EXPECT_NE(sims->Payroll.Control("imports"), "[]");
}

// The requests a simulator received, and its connections still open (a request whose answer
// nobody waits for any more keeps one open while the simulator is slow to answer).
size_t RequestsReceived(const testing_support::SimulatorProcess& sim) {
    const std::string received = sim.Received();
    size_t count = 0;
    for (size_t at = received.find("\"method\": \"POST\""); at != std::string::npos;
         at = received.find("\"method\": \"POST\"", at + 1))
        ++count;
    return count;
}
int OpenConnections(const testing_support::SimulatorProcess& sim) {
    const std::string answer = testing_support::HttpsRequest(
        "GET", sim.BaseUrl() + "/_control/connections", "", sim.CaFile());
    const size_t at = answer.find("\"open\": ");
    return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + 8);
}
// Waits on the window's thread, events going on, until the simulator has received a request.
void UntilReceived(const testing_support::SimulatorProcess& sim, size_t requests) {
    ProcessEventsUntil([&] { return RequestsReceived(sim) >= requests; });
}

const TVelCompanyDef kHarborFoods{2, 21, "HF01", "Harbor Foods Retail", "C200", "Harbor Foods"};
const TSwipeClockConnectionParam kHarborSite{"harbor.api", "Harbor-Secret-21", "HF01", true};

// Cancel during a slow read of a TimeWorks Plus preview: the read in flight is abandoned (the
// simulator is still answering it when the window is idle again), nothing more is sent, and
// nothing is shown.
TEST_F(MainWindowWorkTest, CancelDuringASlowReadAbandonsItAndSendsNothingMore) {
    SaveConnectionSettings(kHarborSite, *env->Settings(), CompanyUniquePath(kHarborFoods));
    OpenWindow();
    Connect();
    ASSERT_TRUE(ChooseInList(window->CompanySelector()->ClientList(), "Harbor"));
    Choose("HF01");
    window->Tabs()->setCurrentIndex(TMainFm::kImportTab);
    ProcessEvents();
    ASSERT_TRUE(window->PreviewAction()->isEnabled());
    ASSERT_EQ(window->ImportStatusLabel()->text(), "TimeWorks Plus");
    sims->TimeClock.Reset();
    sims->TimeClock.Control("fault", R"({"kind": "delay", "seconds": 25})");
    bool previewShown = false;
    window->ShowPreview = [&](TImportPreviewFrm&) { previewShown = true; };
    bool offered = false;
    size_t sentAtCancel = 0;
    WhenWaiting([&] {
        UntilReceived(sims->TimeClock, 1);  // the slow one is on its way
        QPushButton* cancel = window->LargeWait()->CancelButton();
        offered = cancel && cancel->isVisible();
        sentAtCancel = RequestsReceived(sims->TimeClock);
        if (offered) cancel->click();
    });
    window->PreviewAction()->trigger();

    ASSERT_TRUE(offered);
    EXPECT_EQ(sentAtCancel, 1u);
    EXPECT_GE(OpenConnections(sims->TimeClock), 1) << "the slow answer was waited for";
    EXPECT_EQ(RequestsReceived(sims->TimeClock), sentAtCancel) << sims->TimeClock.Received();
    EXPECT_FALSE(previewShown);
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_TRUE(env->Operator->Messages.empty());
    EXPECT_EQ(env->Operator->OpenWaits, 0);
    EXPECT_EQ(window->LargeWait()->Window(), nullptr);
    EXPECT_FALSE(window->Worker().Running());
}

// Cancel during "Refresh data": the lists and the chosen company stay as they were, nothing is
// sent after Cancel (not even the new session's logout), and the next refresh works.
TEST_F(MainWindowWorkTest, CancelledRefreshKeepsTheListsAndTheChosenCompany) {
    SaveConnectionSettings(NorthwindSite(), *env->Settings(),
                           CompanyUniquePath(kNorthwindLogistics));
    OpenWindow();
    Connect();
    Choose("NW02");
    const int clients = window->CompanySelector()->ClientList()->count();
    const int companies = window->CompanySelector()->CompanyList()->count();
    ASSERT_GT(clients, 0);
    sims->Payroll.Reset();
    // The new login passes; the first list is slow.
    sims->Payroll.Control("fault", R"({"kind": "delay", "seconds": 25, "skip": 1})");
    size_t sentAtCancel = 0;
    WhenWaiting([&] {
        UntilReceived(sims->Payroll, 2);
        sentAtCancel = RequestsReceived(sims->Payroll);
        window->LargeWait()->CancelButton()->click();
    });
    window->ConnectToVel()->trigger();

    EXPECT_EQ(sentAtCancel, 2u);
    EXPECT_EQ(RequestsReceived(sims->Payroll), sentAtCancel) << sims->Payroll.Received();
    EXPECT_GE(OpenConnections(sims->Payroll), 1);
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_EQ(window->CompanySelector()->ClientList()->count(), clients);
    EXPECT_EQ(window->CompanySelector()->CompanyList()->count(), companies);
    ASSERT_TRUE(window->VelData().CanGetClCo());
    EXPECT_EQ(window->VelData().GetClCo().CustomCompanyNumber, "NW02");
    EXPECT_EQ(window->ImportStatusLabel()->text(), "TimeWorks");

    sims->Payroll.Reset();
    window->ConnectToVel()->trigger();
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_EQ(window->VelData().GetClCo().CustomCompanyNumber, "NW02");
}

// Closing the window during a slow read stops the read and closes the window once the work
// has ended, without waiting for the answer.
TEST_F(MainWindowWorkTest, ClosingTheWindowDuringASlowReadClosesItAtOnce) {
    OpenWindow();
    sims->Payroll.Control("fault", R"({"kind": "delay", "seconds": 25})");
    WhenWaiting([&] {
        UntilReceived(sims->Payroll, 1);
        window->close();
        EXPECT_TRUE(window->isVisible()) << "closed under the running work";
    });
    window->ConnectToVel()->trigger();
    ProcessEventsUntil([&] { return !window->isVisible(); });

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(RequestsReceived(sims->Payroll), 1u);
    EXPECT_GE(OpenConnections(sims->Payroll), 1);
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
}

TEST_F(MainWindowWorkTest, WaitWindowCountsTheCardsConverted) {
    SaveConnectionSettings(NorthwindSite(), *env->Settings(),
                           CompanyUniquePath(kNorthwindStaffing));
    OpenWindow();
    Connect();
    Choose("NW01");
    TWaitCountRecorder recorder(*window);
    env->Operator->QueueAnswer(true, "NW01 Northwind Staffing");
    window->RunAction()->trigger();

    ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_EQ(recorder.CountProblem("Converting time cards"), "");
    EXPECT_EQ(window->StatusProgress()->Total(), 0) << "the count ended with the work";
}

TEST_F(MainWindowWorkTest, PasswordTypedWithoutSavingLastsForTheSession) {
    TSwipeClockConnectionParam unsaved = NorthwindSite();
    unsaved.SavePassword = false;
    SaveConnectionSettings(unsaved, *env->Settings(), CompanyUniquePath(kNorthwindStaffing));
    SaveConnectionSettings(NorthwindSite(), *env->Settings(),
                           CompanyUniquePath(kNorthwindLogistics));
    OpenWindow();
    Connect();
    Choose("NW01");
    TSwipeClockConnectionParamFrm* frame = window->TimeClockConnectionFrame();
    ASSERT_EQ(window->Tabs()->currentIndex(), TMainFm::kCompanyTab) << "no password stored";
    frame->PasswordEdit->setText("Northwind-Secret-11");

    // Opening the import tab reads the site again; the typed password stays.
    window->Tabs()->setCurrentIndex(TMainFm::kImportTab);
    EXPECT_EQ(frame->GetParam().Password, "Northwind-Secret-11");
    EXPECT_TRUE(window->ImportOptionsFrame()->isEnabled());
    // Another company and back: still there, still not stored.
    Choose("NW02");
    EXPECT_EQ(frame->GetParam().Password, "Northwind-Secret-11");  // NW02's own, stored
    Choose("NW01");
    EXPECT_EQ(frame->GetParam().Password, "Northwind-Secret-11");
    EXPECT_TRUE(window->RunAction()->isEnabled());
    EXPECT_EQ(
        LoadConnectionSettings(*env->Settings(), CompanyUniquePath(kNorthwindStaffing)).Password,
        "");
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
}

TEST(MainWindowSizeTest, FirstSizeIsTheDescribedOneLimitedToTheScreen) {
    const QSize frame(10, 36);
    struct TCase {
        QSize Available, Expected;
    } cases[] = {
        {{1920, 1050}, {1084, 698}},
        {{1024, 768}, {1014, 698}},  // fits a 1024 x 768 screen with its frame
        {{1024, 720}, {1014, 684}},  // a panel takes part of the height
        {{640, 480}, {800, 550}},    // never below the minimum
        {{}, {1084, 698}},           // no screen known
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FirstMainFmSize(c.Available, frame), c.Expected)
            << c.Available.width() << "x" << c.Available.height();
}

TEST_F(MainWindowWorkTest, AtTheMinimumSizeEveryTabIsReachableWithoutScrolling) {
    OpenWindow();
    window->resize(window->minimumSize());
    ProcessEvents();
    QTabBar* bar = window->Tabs()->tabBar();
    for (int tab = 0; tab < bar->count(); ++tab)
        EXPECT_LE(bar->tabRect(tab).right(), bar->width()) << tab;
    for (QToolButton* scroll : bar->findChildren<QToolButton*>()) EXPECT_FALSE(scroll->isVisible());
}

TEST_F(MainWindowWorkTest, PayrollAndBatchGridsShowFiveRows) {
    SaveConnectionSettings(NorthwindSite(), *env->Settings(),
                           CompanyUniquePath(kNorthwindStaffing));
    OpenWindow();
    Connect();
    window->Tabs()->setCurrentIndex(TMainFm::kImportTab);
    ProcessEvents();
    for (QTableView* grid : {window->PrPrBatchFrame()->Payrolls()->Grid(),
                             window->PrPrBatchFrame()->Batches()->Grid()}) {
        ASSERT_GT(grid->model()->rowCount(), 0);
        EXPECT_GE(grid->viewport()->height(), 5 * grid->rowHeight(0));
    }
}

TEST_F(MainWindowWorkTest, TypingTheAddressNeverLogsAndAnInvalidPortIsShownBesideTheField) {
    OpenWindow();
    TVelAPIConnectionParamFrm* frame = window->ConnectionFrame();
    const size_t logged = LoggedMessages(*window).size();
    const std::string host = sims->Payroll.Host();
    for (const std::string& typed : {host + ":", host + ":9", host + ":99x", host + ":70000"}) {
        frame->APIServerEdit->setText(QString::fromStdString(typed));
        window->UpdateActions();
        const std::string problem = frame->AddressProblemLabel->text().toStdString();
        const bool valid = typed == host + ":9";
        EXPECT_EQ(frame->AddressProblemLabel->isHidden(), valid) << typed;
        EXPECT_EQ(window->ConnectToVel()->isEnabled(), valid) << typed;
        if (!valid) {
            EXPECT_NE(problem.find("API adapter address"), std::string::npos) << problem;
        }
    }
    EXPECT_NE(frame->AddressProblemLabel->text().toStdString().find("70000"), std::string::npos);
    EXPECT_EQ(LoggedMessages(*window).size(), logged);
    // A valid address is saved as before.
    frame->APIServerEdit->setText(QString::fromStdString(host + ":9944"));
    EXPECT_TRUE(frame->AddressProblemLabel->isHidden());
    EXPECT_EQ(LoadVelAPIConnectionParam(*window->Logger(), *env->Settings(), "").APIServerPort,
              9944);
}

TEST_F(MainWindowWorkTest, TypeAheadFindsClientsAndCompaniesByAnyPartOfTheirText) {
    SaveConnectionSettings(NorthwindSite(), *env->Settings(),
                           CompanyUniquePath(kNorthwindLogistics));
    OpenWindow();
    Connect();
    auto type = [](QWidget* target, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
        }
    };
    TLookupCombo* clients = window->CompanySelector()->ClientList();
    TLookupCombo* companies = window->CompanySelector()->CompanyList();
    clients->SetChooseDelay(0);
    companies->SetChooseDelay(0);
    type(clients, "harb");
    ProcessEventsUntil([&] { return window->VelData().GetClCo().CustomCompanyNumber == "HF01"; });
    EXPECT_EQ(window->VelData().GetClCo().CustomCompanyNumber, "HF01");

    type(clients, "wind");  // a choice starts a new search; the name, not the number
    ProcessEventsUntil([&] { return window->VelData().GetClCo().ClNbr == 1; });
    type(companies, "logis");
    ProcessEventsUntil([&] { return window->VelData().GetClCo().CustomCompanyNumber == "NW02"; });
    EXPECT_EQ(window->VelData().GetClCo().Name, "Northwind Logistics");
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
}

}  // namespace
