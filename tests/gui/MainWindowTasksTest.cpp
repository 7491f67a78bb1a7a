// The main window's employee export and task actions against the payroll and time clock
// simulators: an export confirmed and one declined, the clearing question and its "Never show
// again", and a task made from each tab that is scheduled, run and whose logs are opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "../scheduler/CronTestSupport.h"
#include "GuiTasksTestSupport.h"
#include "GuiTestSupport.h"
#include "common/ConnectionSettings.h"
#include "gui/app/GuiWorker.h"
#include "gui/app/WaitIndicators.h"
#include "gui/export/EEExportOptionsFrm.h"
#include "gui/export/EEFilterFrm.h"
#include "gui/export/MainFmTasksExtension.h"
#include "gui/payroll/VelmoraCompanySelectorFrm.h"
#include "gui/scheduler/ScheduleDlg.h"
#include "gui/timeclock/SwipeClockConnectionParamFrm.h"
#include "gui/timeclock/TCImportOptionsFrm.h"
#include "scheduler/CrontabProgram.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "timeclock/import/TCImportOptions.h"

using namespace gui_test;
using gui_tasks_test::TModalAnswers;
namespace fs = std::filesystem;

namespace {

class MainWindowTasksTest : public TWindowTest {
  protected:
    void SetUp() override {
        TWindowTest::SetUp();
        crontab = std::make_unique<cron_test::TFakeCrontab>(dirs);
        tasksDir = (dirs.Path() / "Tasks").string();
        fs::create_directories(tasksDir);
        setenv("VELMORA_TEST_TASKS_DIR", tasksDir.c_str(), 1);
        opener = dirs.File("opener");
        opened = dirs.File("opened");
        testing_support::WriteFileText(opener,
                                       "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n");
        chmod(opener.c_str(), 0755);
        auto settings = env->Settings();
        SaveVelAPIConnectionParam(BureauLogin(*sims), *settings, "");
        SaveConnectionSettings(NorthwindSite(), *settings, CompanyUniquePath(kNorthwindStaffing));
    }
    void TearDown() override {
        window.reset();
        TWindowTest::TearDown();
    }

    TMainFmTasksEnvironment TasksEnvironment() {
        TMainFmTasksEnvironment tasks;
        const TMainFmEnvironment base = env->Make();
        tasks.Adapter = std::make_shared<TSwipeClockTaskAdapter>(
            true, env->Settings(), TTaskAdapterContext{base.Payroll}, base.TimeClock);
        tasks.SchedulerEnvironment = [this] {
            TSchedulerFrmEnvironment s;
            s.Store = TTaskStore(tasksDir);
            const std::string program = crontab->Program();
            s.MakeSystemScheduler = [program](const TTaskStore& store) {
                return CreateDefaultSystemScheduler(store, program);
            };
            s.Options.ApplicationPath =
                (testing_support::BuildDir() / "gui_test_task_program").string();
            s.Options.ApplicationTitle = "Velmora Import";
            s.Options.ExecutableName = "velmora";
            s.OpenDoc = [this](const std::string& file) { RunProgram({opener, "open", file}); };
            s.OpenInExplorer = [this](const std::string& file) {
                RunProgram({opener, "select", file});
            };
            s.MailTo = [](const std::vector<std::string>&, const std::string&,
                          const std::vector<std::string>&) {};
            return s;
        };
        return tasks;
    }
    void OpenWindow() {
        window.reset();
        TMainFmEnvironment made = env->Make();
        extension = std::make_shared<TMainFmTasksExtension>(TasksEnvironment());
        made.Extension = extension;
        window = std::make_unique<TMainFm>(made);
        window->show();
        ProcessEvents();
    }
    void ConnectAndChoose(const std::string& companyNumber) {
        window->UpdateActions();
        ASSERT_TRUE(window->ConnectToVel()->isEnabled());
        window->ConnectToVel()->trigger();
        QComboBox* list = window->CompanySelector()->CompanyList();
        int index = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i).startsWith(QString::fromStdString(companyNumber))) index = i;
        ASSERT_GE(index, 0) << companyNumber;
        list->setCurrentIndex(index);
        emit list->activated(index);
        ProcessEvents();
        window->UpdateActions();
        // What the window showed while loading the company belongs to its own tests.
        loadErrors = env->Operator->Errors;
        env->Operator->Errors.clear();
    }
    std::vector<std::string> loadErrors;
    // The employee changes the time clock simulator received.
    std::string Changes() {
        std::string text = sims->TimeClock.Control("changes");
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    }
    void Trigger(QAction* action) {
        window->UpdateActions();
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
    }
    static TModalAnswers::TAnswer Review(bool ok, std::string* summary = nullptr) {
        return [ok, summary](QDialog& dialog) {
            if (summary)
                *summary = dialog.findChild<QPlainTextEdit*>("Memo")->toPlainText().toStdString();
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }
    static TModalAnswers::TAnswer Schedule(const std::string& cron) {
        return [cron](QDialog& dialog) {
            auto& holder = static_cast<TDialogHolder&>(dialog);
            static_cast<TScheduleFrm*>(holder.Dialog())->SetExpression(cron);
            holder.accept();
            return holder.result();
        };
    }

    testing_support::TempDir dirs;
    std::unique_ptr<cron_test::TFakeCrontab> crontab;
    std::string tasksDir, opener, opened;
    std::shared_ptr<TMainFmTasksExtension> extension;
    std::unique_ptr<TMainFm> window;
    TModalAnswers modals;
};

TEST_F(MainWindowTasksTest, ExportDeclinedSendsNothingAndConfirmedSendsThePlan) {
    OpenWindow();
    ConnectAndChoose("NW01");
    ASSERT_TRUE(extension->FilterFrame()->isEnabled());
    ASSERT_TRUE(extension->ExportOptionsFrame()->isEnabled());
    const std::string nothing = Changes();

    env->Operator->QueueAnswer(true,
                               "You are about to export employee information from "
                               "Northwind Staffing (NW01) company into");
    std::string summary;
    modals.Queue(Review(false, &summary));
    TWaitCountRecorder recorder(*window);
    Trigger(extension->RunExportAction());
    EXPECT_NE(summary.find("TimeWorks records will be"), std::string::npos) << summary;
    // The plan was made with the employees counted in the wait window.
    EXPECT_EQ(recorder.CountProblem("Comparing employees"), "");
    EXPECT_EQ(Changes(), nothing) << "declined: nothing sent";
    EXPECT_TRUE(env->Operator->Errors.empty()) << "declined: no error box";
    EXPECT_TRUE(Contains(LoggedMessages(*window), "User cancelled operation"));

    env->Operator->QueueAnswer(true, "You are about to export");
    modals.Queue(Review(true));
    Trigger(extension->RunExportAction());
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.back();
    EXPECT_NE(Changes(), nothing) << "confirmed: the plan was sent";
    EXPECT_EQ(modals.unexpected, 0);
    EXPECT_TRUE(Contains(LoggedMessages(*window), "employee records update"));
}

// Harbor Foods' site is a TimeWorks Plus one: its export options are the Plus ones as soon as
// the company is chosen on the export tab, also when its password is typed for the session
// only, and its export task is edited with them too.
TEST_F(MainWindowTasksTest, PlusCompanyShowsItsOwnExportOptionsWithoutVisitingTheImportTab) {
    const TVelCompanyDef harbor{2, 21, "HF01", "Harbor Foods Retail", "C200", "Harbor Foods"};
    const TSwipeClockConnectionParam site{"harbor.api", "Harbor-Secret-21", "HF01", false};
    SaveConnectionSettings(site, *env->Settings(), CompanyUniquePath(harbor));
    OpenWindow();
    ASSERT_EQ(window->Tabs()->currentIndex(), TMainFm::kExportTab);
    window->ConnectToVel()->trigger();
    ASSERT_TRUE(ChooseInList(window->CompanySelector()->ClientList(), "Harbor"));
    ASSERT_TRUE(ChooseInList(window->CompanySelector()->CompanyList(), "HF01"));
    // No stored password: the operator types it on "Company settings" and comes back.
    ASSERT_EQ(window->Tabs()->currentIndex(), TMainFm::kCompanyTab);
    window->TimeClockConnectionFrame()->PasswordEdit->setText("Harbor-Secret-21");
    window->Tabs()->setCurrentIndex(TMainFm::kExportTab);

    TEEExportOptionsFrm* options = extension->ExportOptionsFrame();
    EXPECT_TRUE(options->ClearingGroup()->isHidden());
    EXPECT_FALSE(options->ClockNumberGroup()->isHidden());
    EXPECT_EQ(window->ImportStatusLabel()->text(), "TimeWorks Plus");
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();

    // Back to a classic company: the clearing choices again.
    ASSERT_TRUE(ChooseInList(window->CompanySelector()->ClientList(), "Northwind"));
    ASSERT_TRUE(ChooseInList(window->CompanySelector()->CompanyList(), "NW01"));
    EXPECT_FALSE(options->ClearingGroup()->isHidden());
    EXPECT_TRUE(options->ClockNumberGroup()->isHidden());
}

// A wrong TimeWorks password: each action that needs the site ends at the read's error, with
// no question, no task and nothing sent. The export tab shows the kind last read for the site
// meanwhile, and says that it is unknown for a site never read, with the export's actions off.
TEST_F(MainWindowTasksTest, FailedSiteReadEndsTheActionAndTheExportTabKeepsTheSiteKind) {
    const TVelCompanyDef harbor{2, 21, "HF01", "Harbor Foods Retail", "C200", "Harbor Foods"};
    const TSwipeClockConnectionParam wrong{"harbor.api", "Not-The-Password", "HF01", true};
    SaveConnectionSettings(wrong, *env->Settings(), CompanyUniquePath(harbor));
    RememberDatabaseType(*env->Settings(), harbor, "HF01", 1);  // read on an earlier day
    TSwipeClockConnectionParam northwindWrong = NorthwindSite();
    northwindWrong.Password = "Not-The-Password";
    SaveConnectionSettings(northwindWrong, *env->Settings(), CompanyUniquePath(kNorthwindStaffing));
    OpenWindow();
    ConnectAndChoose("NW01");
    TEEExportOptionsFrm* options = extension->ExportOptionsFrame();
    ASSERT_EQ(loadErrors.size(), 1u) << "the site read at the company's choice";
    EXPECT_TRUE(options->SiteKindUnknown());
    EXPECT_TRUE(options->ClearingGroup()->isHidden());
    EXPECT_TRUE(options->ClockNumberGroup()->isHidden());
    EXPECT_FALSE(extension->RunExportAction()->isEnabled());
    EXPECT_FALSE(extension->ScheduleExportAction()->isEnabled());

    ASSERT_TRUE(ChooseInList(window->CompanySelector()->ClientList(), "Harbor"));
    ASSERT_TRUE(ChooseInList(window->CompanySelector()->CompanyList(), "HF01"));
    window->UpdateActions();
    ASSERT_EQ(env->Operator->Errors.size(), 1u);
    env->Operator->Errors.clear();
    EXPECT_FALSE(options->SiteKindUnknown());
    EXPECT_TRUE(options->ClearingGroup()->isHidden()) << "a Plus site: no clearing choices";
    EXPECT_FALSE(options->ClockNumberGroup()->isHidden());
    const std::string nothing = Changes();

    struct TCase {
        const char* Name;
        QAction* Action;
    } cases[] = {{"Create task (export)", extension->ScheduleExportAction()},
                 {"Run export", extension->RunExportAction()},
                 {"Create task (import)", extension->ScheduleImportAction()}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        env->Operator->Errors.clear();
        env->Operator->Questions.clear();
        window->UpdateActions();
        if (!c.Action->isEnabled()) {
            // The import tab's task needs the import choices, which only a read gives.
            EXPECT_STREQ(c.Name, "Create task (import)");
            continue;
        }
        c.Action->trigger();
        EXPECT_EQ(env->Operator->Errors.size(), 1u);
        EXPECT_TRUE(env->Operator->Questions.empty()) << env->Operator->Questions.front();
        EXPECT_EQ(modals.titles.size(), 0u);
        EXPECT_EQ(Changes(), nothing);
        EXPECT_TRUE(fs::is_empty(tasksDir));
        EXPECT_FALSE(options->SiteKindUnknown());
        EXPECT_FALSE(options->ClockNumberGroup()->isHidden());
    }
    EXPECT_FALSE(LoadEEExportOptions(*env->Settings(), CompanyUniquePath(harbor))
                     .AllowClearingOfCardNumber1);

    // With the right password the read works and its kind is kept for the next time.
    window->TimeClockConnectionFrame()->PasswordEdit->setText("Harbor-Secret-21");
    env->Operator->Errors.clear();
    window->Tabs()->setCurrentIndex(TMainFm::kImportTab);
    window->Tabs()->setCurrentIndex(TMainFm::kExportTab);
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_EQ(window->ImportStatusLabel()->text(), "TimeWorks Plus");
    EXPECT_EQ(KnownDatabaseType(*env->Settings(), harbor), std::optional<int>(1));
}

TEST_F(MainWindowTasksTest, ClearingQuestionCanBeSilencedForGoodAndItsCancelSendsNothing) {
    OpenWindow();
    ConnectAndChoose("NW01");
    extension->ExportOptionsFrame()->Box("AllowClearingOfSupervisor")->click();
    EXPECT_TRUE(LoadEEExportOptions(*env->Settings(), CompanyUniquePath(kNorthwindStaffing))
                    .AllowClearingOfSupervisor)
        << "the operator's change is saved at once";
    const std::string nothing = Changes();

    // Cancel: a silent abort, nothing sent, nothing shown.
    env->Operator->QueueAnswer(true, "You are about to export");
    modals.Queue([](QDialog&) { return int(QDialog::Rejected); });
    Trigger(extension->RunExportAction());
    EXPECT_TRUE(env->Operator->Errors.empty());
    EXPECT_EQ(Changes(), nothing);
    ASSERT_EQ(modals.titles.size(), 1u);

    // OK with "Never show again": the plan's review comes next; declined here.
    env->Operator->QueueAnswer(true, "You are about to export");
    modals.Queue([](QDialog& dialog) {
        auto& holder = static_cast<TDialogHolder&>(dialog);
        holder.findChild<QCheckBox*>("NeverShowAgain")->setChecked(true);
        holder.accept();
        return holder.result();
    });
    modals.Queue(Review(false));
    Trigger(extension->RunExportAction());
    EXPECT_TRUE(window->NeverWarnOnAllowClearing());

    // After a restart only the review is shown.
    OpenWindow();
    ConnectAndChoose("NW01");
    env->Operator->QueueAnswer(true, "You are about to export");
    modals.Queue(Review(false));
    Trigger(extension->RunExportAction());
    EXPECT_EQ(modals.Pending(), 0u);
    EXPECT_EQ(modals.unexpected, 0);
}

// At the first size every title of the task grids can be read without scrolling sideways, and
// the last column takes the rest of the width.
TEST_F(MainWindowTasksTest, TaskGridTitlesFitAtTheFirstSize) {
    OpenWindow();
    window->resize(1084, 698);
    window->Tabs()->setCurrentIndex(TMainFm::kTasksTab);
    ProcessEvents();
    TSchedulerFrm* tasks = extension->SchedulerFrame();
    const std::pair<int, QTableView*> pages[] = {{0, tasks->TasksGrid()},
                                                 {1, tasks->AllResultsGrid()}};
    for (const auto& [page, grid] : pages) {
        tasks->Pages()->setCurrentIndex(page);
        ProcessEvents();
        QHeaderView* header = grid->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics titles(bold);
        const int last = header->count() - 1;
        ASSERT_GT(last, 0);
        for (int column = 0; column <= last; ++column) {
            const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(column), titles.horizontalAdvance(title))
                << title.toStdString();
        }
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << grid->objectName().toStdString();
        EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last),
                  grid->viewport()->width());
    }
}

// On the tasks tab every button shown has a mnemonic of its own that clashes neither with the
// main tabs nor with the company panel's button ("Delete", all of whose letters are taken, has
// the Delete key), and Tab walks the buttons as they are laid out.
// On the connection, company settings, scheduler settings and log tabs every button, box and
// labelled field named in the table has a mnemonic, and no two letters in sight clash (tabs and
// "Get data" included).
TEST_F(MainWindowTasksTest, SettingsAndLogTabsHaveMnemonicsThatDoNotClash) {
    OpenWindow();
    ConnectAndChoose("NW01");
    auto mnemonic = [](const QString& text) {
        const qsizetype at = text.indexOf('&');
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toUpper() : QChar();
    };
    struct TCase {
        int Tab;
        std::vector<const char*> Named;  // object names of buttons, or of fields with a label
    } cases[] = {
        {TMainFm::kConnectionTab, {"HelpButton"}},
        {TMainFm::kCompanyTab,
         {"SiteEdit", "UserNameEdit", "PasswordEdit", "SavePasswordCheck", "ConsolidatedCheck"}},
        {TMainFm::kSchedulerTab, {"Test"}},
        {TMainFm::kLogTab, {"SaveLogButton", "SendLogButton", "PackLogButton"}},
    };
    for (const TCase& c : cases) {
        window->Tabs()->setCurrentIndex(c.Tab);
        ProcessEvents();
        QWidget* page = window->Tabs()->currentWidget();
        std::map<QChar, QString> letters;
        QTabBar* bar = window->Tabs()->tabBar();
        for (int tab = 0; tab < bar->count(); ++tab)
            letters[mnemonic(bar->tabText(tab))] = bar->tabText(tab);
        letters[mnemonic(window->ConnectToVel()->text())] = window->ConnectToVel()->text();
        std::map<QString, QString> textOf;  // object name -> its text or its label's
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->buddy() && label->isVisible())
                textOf[label->buddy()->objectName()] = label->text();
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
            if (button->isVisible()) textOf[button->objectName()] = button->text();
        for (const auto& [name, text] : textOf) {
            const QChar letter = mnemonic(text);
            if (letter.isNull()) continue;
            const auto [clash, fresh] = letters.emplace(letter, text);
            EXPECT_TRUE(fresh) << text.toStdString() << " / " << clash->second.toStdString();
        }
        for (const char* name : c.Named) {
            ASSERT_TRUE(textOf.count(name)) << name << " on tab " << c.Tab;
            EXPECT_FALSE(mnemonic(textOf[name]).isNull()) << textOf[name].toStdString();
        }
    }
}

TEST_F(MainWindowTasksTest, TasksTabButtonsHaveTheirOwnMnemonicsAndTabFollowsTheLayout) {
    OpenWindow();
    window->resize(1084, 698);
    window->Tabs()->setCurrentIndex(TMainFm::kTasksTab);
    ProcessEvents();
    auto mnemonic = [](const QString& text) {
        const qsizetype at = text.indexOf('&');
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toUpper() : QChar();
    };
    std::map<QChar, QString> everywhere;
    QTabBar* bar = window->Tabs()->tabBar();
    for (int tab = 0; tab < bar->count(); ++tab) everywhere[mnemonic(bar->tabText(tab))] = "tab";
    everywhere[mnemonic(window->ConnectToVel()->text())] = "Get data";
    ASSERT_EQ(everywhere.size(), static_cast<size_t>(bar->count()) + 1);

    TSchedulerFrm* frame = extension->SchedulerFrame();
    EXPECT_EQ(frame->Action("actDelete")->shortcut(), QKeySequence(QKeySequence::Delete));
    const std::pair<int, int> views[] = {{0, 0}, {0, 1}, {1, 0}};  // page, detail page
    for (const auto& [page, detail] : views) {
        frame->Pages()->setCurrentIndex(page);
        frame->DetailPages()->setCurrentIndex(detail);
        ProcessEvents();
        std::map<QChar, QString> letters = everywhere;
        std::vector<QWidget*> shown;
        for (QPushButton* button : frame->findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            shown.push_back(button);
            const QString text = button->text();
            if (button->objectName() == "actDeleteButton") continue;
            const QChar letter = mnemonic(text);
            EXPECT_FALSE(letter.isNull()) << text.toStdString();
            const auto [clash, fresh] = letters.emplace(letter, text);
            EXPECT_TRUE(fresh) << text.toStdString() << " / " << clash->second.toStdString();
        }
        ASSERT_GT(shown.size(), 3u);
        auto at = [frame](QWidget* widget) { return widget->mapTo(frame, QPoint(0, 0)); };
        std::vector<QWidget*> laidOut = shown;
        std::stable_sort(laidOut.begin(), laidOut.end(), [&](QWidget* a, QWidget* b) {
            return std::pair(at(a).y(), at(a).x()) < std::pair(at(b).y(), at(b).x());
        });
        std::vector<QWidget*> tabbed;
        QWidget* next = frame;
        do {
            next = next->nextInFocusChain();
            if (std::find(shown.begin(), shown.end(), next) != shown.end()) tabbed.push_back(next);
        } while (next != frame);
        EXPECT_EQ(tabbed, laidOut) << "page " << page << ", detail " << detail;
    }
}

TEST_F(MainWindowTasksTest, TasksFromBothTabsAreScheduledRunAndShowTheirLogs) {
    OpenWindow();
    ConnectAndChoose("NW01");
    TSchedulerFrm* tasks = extension->SchedulerFrame();
    ASSERT_NE(tasks->Scheduler(), nullptr) << tasks->InitError();

    env->Operator->QueueAnswer(true, "You are about to schedule exporting of");
    modals.Queue(Schedule("0 6 * * 1-5"));
    Trigger(extension->ScheduleExportAction());
    ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_EQ(window->Tabs()->currentIndex(), TMainFm::kTasksTab);

    env->Operator->QueueAnswer(true, "You are about to schedule importing of");
    modals.Queue(Schedule("30 22 * * *"));
    Trigger(extension->ScheduleImportAction());
    ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_EQ(modals.unexpected, 0);

    QAbstractItemModel* grid = tasks->TasksGrid()->model();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->index(0, 0).data().toString(), "Employee Export");
    EXPECT_EQ(grid->index(1, 0).data().toString(), "Timeclock Data Import");
    EXPECT_EQ(grid->index(0, 1).data().toString(), "NW01");
    tasks->SelectTasks({0});
    EXPECT_TRUE(tasks->SummaryMemo()->toPlainText().startsWith("Export SSN: False"))
        << tasks->SummaryMemo()->toPlainText().toStdString();
    tasks->SelectTasks({1});
    EXPECT_FALSE(tasks->SummaryMemo()->toPlainText().isEmpty());
    const std::string table = crontab->Table();
    EXPECT_NE(table.find("0 6 * * 1-5"), std::string::npos) << table;
    EXPECT_NE(table.find("30 22 * * *"), std::string::npos) << table;

    // Run now, then Refresh shows the run; its log and folder open.
    tasks->SelectTasks({1});
    const std::string guid = tasks->Scheduler()->Tasks()[1].GUID;
    env->Operator->QueueAnswer(true, "Run task?");
    tasks->UpdateActions();
    tasks->Action("actRunNow")->trigger();
    TTaskStore store(tasksDir);
    for (int i = 0; i < 3000; ++i) {
        auto results = store.LoadTask(guid)->GetTaskResults();
        if (!results.empty() && results.back().Status.Code < tsRunning) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tasks->Action("actRefresh")->trigger();
    // The grid sorts the company's tasks by kind: the import after the export.
    tasks->SelectTasks({1});
    ASSERT_EQ(tasks->Scheduler()->Tasks()[tasks->Scheduler()->CurrentTaskIndex()].GUID, guid);
    ASSERT_EQ(tasks->ResultsGrid()->model()->rowCount(), 1);
    tasks->UpdateActions();
    tasks->Action("actShowLog")->trigger();
    tasks->Action("actOpenFolder")->trigger();
    EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    const std::string openedText = testing_support::ReadFileText(opened);
    EXPECT_NE(openedText.find("open\n"), std::string::npos);
    EXPECT_NE(openedText.find("/User/Log.html\n"), std::string::npos) << openedText;
    EXPECT_NE(openedText.find("select\n"), std::string::npos);
    EXPECT_NE(openedText.find(".7z\n"), std::string::npos) << openedText;
}

// "Edit parameters" of an import task shows its options with the site's choices; OK saves the
// changed option into the task's Params store, Cancel leaves it as it was; with the service
// refusing the company's login the error is shown and no dialog opens.
TEST_F(MainWindowTasksTest, ImportTaskParametersAreSavedOnOkOnly) {
    OpenWindow();
    ConnectAndChoose("NW01");
    TSchedulerFrm* tasks = extension->SchedulerFrame();
    ASSERT_NE(tasks->Scheduler(), nullptr) << tasks->InitError();
    env->Operator->QueueAnswer(true, "You are about to schedule importing of");
    modals.Queue(Schedule("30 22 * * *"));
    Trigger(extension->ScheduleImportAction());
    ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    const std::string guid = tasks->Scheduler()->Tasks()[0].GUID;
    TTaskStore store(tasksDir);
    auto summarize = [&] {
        TTCImportOptions options;
        LoadTCImportOptions(*store.LoadTask(guid)->ParamSettings(), "", 0, options);
        return options.Summarize;
    };
    const bool before = summarize();

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        modals.Queue([ok](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Timeclock Data Import Task Parameters");
            auto* box = dialog.findChild<QCheckBox*>("SummarizeCheck");
            EXPECT_NE(box, nullptr);
            if (box) box->setChecked(!box->isChecked());
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        tasks->SelectTasks({0});
        tasks->UpdateActions();
        // The site answers late: it is read on the worker while the wait window is up.
        sims->TimeClock.Control("fault", R"({"kind": "delay", "seconds": 1})");
        bool readOnWorker = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QDialog* wait = window->LargeWait()->Window();
            readOnWorker =
                readOnWorker || (window->Worker().Running() && wait && wait->isVisible());
        });
        poll.start(10);
        tasks->Action("actEditParams")->trigger();
        poll.stop();
        EXPECT_TRUE(readOnWorker);
        EXPECT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
        EXPECT_EQ(modals.Pending(), 0u);
        EXPECT_EQ(summarize(), ok ? !before : before);
    }
    EXPECT_EQ(modals.unexpected, 0);

    // The service refuses the company's stored login: the error is shown and no dialog opens.
    TSwipeClockConnectionParam wrong = NorthwindSite();
    wrong.Password = "not-the-password";
    SaveConnectionSettings(wrong, *env->Settings(), CompanyUniquePath(kNorthwindStaffing));
    tasks->SelectTasks({0});
    tasks->UpdateActions();
    // Selecting the task describes it, which asks the service too; the failed edit then shows
    // its error once, without describing the task again.
    env->Operator->Errors.clear();
    tasks->Action("actEditParams")->trigger();
    ASSERT_EQ(env->Operator->Errors.size(), 1u);
    EXPECT_NE(env->Operator->Errors[0].find("Invalid login"), std::string::npos)
        << env->Operator->Errors[0];
    EXPECT_EQ(modals.unexpected, 0);
    EXPECT_EQ(summarize(), !before);
}

}  // namespace

namespace {

// Pictures of the export, tasks and mail tabs and of the dialogs they open, for a look by eye:
// set VELMORA_SCREENSHOT_DIR (scripts/screenshots.sh does, under Xvfb).
TEST_F(MainWindowTasksTest, Screenshots) {
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (dir == nullptr || dir[0] == '\0') GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR not set";
    auto save = [dir](QWidget& widget, const QString& name) {
        ProcessEvents();
        const QString file = QString("%1/%2.png").arg(dir, name);
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    };
    OpenWindow();
    ConnectAndChoose("NW01");
    env->Operator->QueueAnswer(true);
    modals.Queue([&](QDialog& dialog) {
        dialog.show();
        save(dialog, "dialog-schedule");
        auto& holder = static_cast<TDialogHolder&>(dialog);
        static_cast<TScheduleFrm*>(holder.Dialog())->SetExpression("0 6 * * 1,3,5");
        holder.accept();
        return holder.result();
    });
    Trigger(extension->ScheduleExportAction());
    env->Operator->QueueAnswer(true);
    modals.Queue([&](QDialog& dialog) {
        dialog.show();
        save(dialog, "dialog-review-actions");
        return int(QDialog::Rejected);
    });
    Trigger(extension->RunExportAction());
    window->resize(1084, 698);
    for (int tab : {TMainFm::kExportTab, TMainFm::kTasksTab, TMainFm::kSchedulerTab}) {
        window->Tabs()->setCurrentIndex(tab);
        save(*window, QString("tasks-tab%1").arg(tab));
    }
    modals.Queue([&](QDialog& dialog) {
        dialog.show();
        save(dialog, "dialog-export-parameters");
        return int(QDialog::Rejected);
    });
    window->Tabs()->setCurrentIndex(TMainFm::kTasksTab);
    extension->SchedulerFrame()->SelectTasks({0});
    extension->SchedulerFrame()->UpdateActions();
    extension->SchedulerFrame()->Action("actEditParams")->trigger();
}

}  // namespace
