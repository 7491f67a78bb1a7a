// The employee filter frames, the export options frame, the review of planned actions and the
// export task's parameter dialog, driven offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "GuiTasksTestSupport.h"
#include "common/Exceptions.h"
#include "common/SettingsINI.h"
#include "gui/export/EEExportDlg.h"
#include "gui/export/EEExportOptionsFrm.h"
#include "gui/export/EEFilterFrm.h"
#include "gui/export/PlannedActionConfirmationFm.h"
#include "payroll/VelAPIConnection.h"
#include "scheduler/ScheduledTask.h"
#include "support/TestSupport.h"

using gui_tasks_test::MakeDBDT;
using gui_tasks_test::TModalAnswers;

namespace {

// Fixture for the offscreen frame tests. Each test gets the one shared application and known
// choices for the status and position status lists, and TearDown resets those choices so no other
// suite sees them.
class ExportFramesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gui_tasks_test::App();
        // Each choice is a shown name and its code, separated by a tab, and choices are separated
        // by a carriage return. The tests read back three entries, with the second shown as
        // Terminated and coded T.
        SetTerminationCodeChoices("Active\tA\rTerminated\tT\rLeave\tL");
        SetPositionStatusChoices("Full time\tF\rPart time\tP\rSeasonal\tS");
    }
    void TearDown() override { ResetComboChoices(); }

    // Three divisions; division 10 has branches 1 and 2 (branch 1 twice, in two departments).
    std::unique_ptr<TMemTable> Dbdt(char level = '3') {
        // The rows are given unsorted so the tests see the frames sort and merge them. At division
        // level they give 10, 20 and 30; at branch level four distinct pairs; at department level
        // all five rows.
        return MakeDBDT(level, {{"20", "1", "A"},
                                {"10", "1", "A"},
                                {"10", "2", "B"},
                                {"10", "1", "B"},
                                {"30", "9", "C"}});
    }
    // Sets the item's check state directly rather than clicking it, so the frames must react to
    // the state change itself.
    static void Tick(QListWidget* list, int row, bool on = true) {
        list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Turns a Check that throws EqzException into its message and one that returns into
    // "(passed)", so success and each failure compare as plain strings in a table. Any other
    // exception type escapes and fails the test.
    static std::string CheckMessage(const std::function<void()>& check) {
        try {
            check();
        } catch (const EqzException& error) {
            return error.what();
        }
        return "(passed)";
    }
};

TEST_F(ExportFramesTest, FilterRoundTripsThroughTheFramesAndReportsChangesOnlyFromTheOperator) {
    TEeFilterFrm frame;
    // The counter is connected before Init, so the zero count that follows proves that filling the
    // frame emits no ChangedByUser.
    gui_tasks_test::TChangeCounter<TOptionsBaseFrm> changes(&frame);
    auto dbdt = Dbdt();
    TEEFilter filter;
    filter.EEStatus.Use = true;
    filter.EEStatus.Codes.Add("T");
    filter.EEPositionStatus.Use = true;
    filter.EEPositionStatus.Codes.Add("P");
    filter.EEPositionStatus.Codes.Add("S");
    filter.EESalary = {true, true};
    filter.DBDT.Use = true;
    filter.DBDT.Level = '2';
    filter.DBDT.Items = {{"10", "2"}, {"30", "9"}};
    frame.Init(*dbdt, filter);

    EXPECT_TRUE(frame.isEnabled());
    EXPECT_EQ(changes.count(), 0) << "filling the frame is not a change by the operator";
    EXPECT_EQ(frame.GetFilter(), filter);
    // A company at level '3' offers three levels, and the stored level '2' is expected to show as
    // the second entry, "branch".
    EXPECT_EQ(frame.DBDTFrm()->LevelList()->count(), 3);
    EXPECT_EQ(frame.DBDTFrm()->LevelList()->currentText(), "branch");
    EXPECT_NO_THROW(frame.Check());

    Tick(frame.PositionStatusFrm()->List(), 0);
    // The test expects at least one change rather than exactly one, so it doesn't depend on how
    // many signals a single tick emits.
    EXPECT_GE(changes.count(), 1);
    // Ticking row 0 adds F. The expected codes are rebuilt in list order F, P, S instead of
    // appending F to P, S.
    filter.EEPositionStatus.Codes = {};
    for (const char* code : {"F", "P", "S"}) filter.EEPositionStatus.Codes.Add(code);
    EXPECT_EQ(frame.GetFilter().EEPositionStatus, filter.EEPositionStatus);

    // ClearAndDisable is expected both to disable the frame and to return a default-constructed
    // filter.
    frame.ClearAndDisable();
    EXPECT_FALSE(frame.isEnabled());
    EXPECT_EQ(frame.GetFilter(), TEEFilter());
}

// Ticking a code ticks the Filter box. Clicking Filter off again unticks the codes and yields an
// empty filter. For salary, the Hourly button alone sets only the second member. The Hourly click
// had ticked Filter, so the next Filter click turns it off and clears both buttons.
TEST_F(ExportFramesTest, CodesAndSalaryFiltersFollowTheirFilterBoxes) {
    TEeFilterFrm frame;
    frame.Init(*Dbdt(), {});
    TCodesFilterFrm* status = frame.StatusFrm();
    EXPECT_EQ(status->List()->count(), 3);
    EXPECT_EQ(status->List()->item(1)->text(), "Terminated");
    Tick(status->List(), 1);
    EXPECT_TRUE(status->FilterBox()->isChecked()) << "ticking a code ticks Filter";
    status->FilterBox()->click();
    EXPECT_EQ(status->List()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(status->GetCodesFilter(), TCodesFilter());

    TEESalaryFilterFrm* salary = frame.SalaryFrm();
    salary->HourlyButton()->click();
    EXPECT_EQ(salary->GetFilter(), (TEESalaryFilter{false, true}));
    salary->FilterBox()->click();
    EXPECT_FALSE(salary->HourlyButton()->isChecked());
    EXPECT_FALSE(salary->SalaryButton()->isChecked());
}

// The frame is reused across cases, and Init runs before each case so every case starts from an
// empty filter. The "nothing" case shows that a frame with all filters off passes Check.
TEST_F(ExportFramesTest, ChecksNameTheFilterThatIsOnWithoutAChoice) {
    TEeFilterFrm frame;
    struct Case {
        const char* name;
        std::function<void(TEeFilterFrm&)> setUp;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"status", [](TEeFilterFrm& f) { f.StatusFrm()->FilterBox()->setChecked(true); },
         "Status filter is enabled but no statuses selected"},
        {"position status",
         [](TEeFilterFrm& f) { f.PositionStatusFrm()->FilterBox()->setChecked(true); },
         "Position status filter is enabled but no position statuses selected"},
        {"salary", [](TEeFilterFrm& f) { f.SalaryFrm()->FilterBox()->setChecked(true); },
         "Salary filter is enabled but neither Hourly nor Salary is selected"},
        {"dbdt", [](TEeFilterFrm& f) { f.DBDTFrm()->FilterBox()->click(); },
         "D/B/D/T filter is enabled but no items are selected"},
        {"nothing", [](TEeFilterFrm&) {}, "(passed)"},
    };
    for (const auto& c : cases) {
        frame.Init(*Dbdt(), {});
        c.setUp(frame);
        EXPECT_EQ(CheckMessage([&] { frame.Check(); }), c.message) << c.name;
    }
}

// Each level keeps its own selection. After division 30 (row 2 of 10, 20, 30) is ticked, the
// branch level opens with nothing ticked. Row 1 there is 10/2. Switching back and forth restores
// each level's ticks.
TEST_F(ExportFramesTest, DBDTLevelsShowDistinctCodesAndRememberEachLevelsSelection) {
    TDBDTFilterFrm frame;
    frame.Init(*Dbdt(), {});
    EXPECT_FALSE(frame.FilterBox()->isChecked());
    EXPECT_EQ(frame.ChosenLevel(), '0') << "an unused filter chooses no level";
    EXPECT_FALSE(frame.Grid()->isEnabled());

    frame.LevelList()->setCurrentIndex(0);  // division
    EXPECT_TRUE(frame.FilterBox()->isChecked()) << "choosing a level ticks Filter";
    EXPECT_TRUE(frame.Grid()->isEnabled());
    ASSERT_EQ(frame.Grid()->CheckModel()->rowCount(), 3);
    EXPECT_EQ(frame.Grid()->CheckModel()->KeyValues(0), (std::vector<std::string>{"10"}));
    // The grid has one check column and then, for division level, a code and a name column.
    EXPECT_EQ(frame.Grid()->model()->columnCount(), 3) << "check, division code and name";
    frame.Grid()->CheckModel()->SetChecked(2, true);  // division 30

    frame.LevelList()->setCurrentIndex(1);  // branch: 10/1, 10/2, 20/1, 30/9
    ASSERT_EQ(frame.Grid()->CheckModel()->rowCount(), 4);
    EXPECT_TRUE(frame.Grid()->CheckModel()->CheckedRows().empty());
    frame.Grid()->CheckModel()->SetChecked(1, true);
    EXPECT_EQ(frame.GetFilter().Items, (TDBDTFilterItems{{"10", "2"}}));

    frame.LevelList()->setCurrentIndex(0);
    EXPECT_EQ(frame.GetFilter().Items, (TDBDTFilterItems{{"30"}})) << "division choice kept";
    frame.LevelList()->setCurrentIndex(1);
    EXPECT_EQ(frame.GetFilter().Items, (TDBDTFilterItems{{"10", "2"}})) << "branch choice kept";

    frame.FilterBox()->click();
    EXPECT_EQ(frame.ChosenLevel(), '0') << "Filter off empties the level choice";
    EXPECT_FALSE(frame.Grid()->isEnabled());
}

// A stored filter at level '4' on a company of level '2' falls back to level '2' and drops the
// deeper stored items. A company at level '0' offers no levels and an empty, disabled grid.
TEST_F(ExportFramesTest, DBDTFilterDeeperThanTheCompanyFallsBackToTheCompanyLevel) {
    TDBDTFilterFrm frame;
    TDBDTFilter stored{'4', {{"10", "1", "A", "X"}}, true};
    frame.Init(*Dbdt('2'), stored);
    EXPECT_EQ(frame.LevelList()->count(), 2);
    EXPECT_EQ(frame.ChosenLevel(), '2');
    EXPECT_TRUE(frame.GetFilter().Items.empty());

    TDBDTFilterFrm none;
    none.Init(*MakeDBDT('0', {}), stored);
    EXPECT_EQ(none.LevelList()->count(), 0) << "a company without levels offers none";
    EXPECT_FALSE(none.Grid()->isEnabled());
    EXPECT_EQ(none.Grid()->model()->rowCount(), 0);
}

// A stored department-level item ticks one of the five rows.
TEST_F(ExportFramesTest, CheckGridMenuSelectsReversesAndShowsSelectedOnly) {
    TDBDTFilterFrm frame;
    frame.Init(*Dbdt(), TDBDTFilter{'3', {{"10", "1", "A"}}, true});
    TCheckGrid* grid = frame.Grid();
    auto* model = grid->CheckModel();
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->CheckedRows().size(), 1u);
    // Triggers every menu action with the given object name. An unknown name does nothing, so the
    // count checks that follow catch a renamed action.
    auto trigger = [&](const char* name) {
        for (QAction* action : grid->PopupMenu()->actions())
            if (action->objectName() == name) action->trigger();
    };
    trigger("ShowSelectedOnly");
    int hidden = 0;
    for (int row = 0; row < model->rowCount(); ++row) hidden += grid->isRowHidden(row);
    // Show selected only hides the four unticked rows. Reverse then leaves those four ticked,
    // Select all ticks all five, and Unselect all ticks none.
    EXPECT_EQ(hidden, 4);
    trigger("ReverseSelection");
    EXPECT_EQ(model->CheckedRows().size(), 4u);
    trigger("SelectAll");
    EXPECT_EQ(model->CheckedRows().size(), 5u);
    trigger("UnSelectAll");
    EXPECT_TRUE(model->CheckedRows().empty());
}

TEST_F(ExportFramesTest, ExportVariantHidesTheStatusFilter) {
    TSwipeclockEEExportFilterFrm frame;
    // isVisible is false for any widget whose window isn't shown, so the frame must be shown
    // before visibility can be checked.
    frame.show();
    EXPECT_FALSE(frame.StatusFrm()->isVisible());
    EXPECT_TRUE(frame.PositionStatusFrm()->isVisible());
}

// Hiding the clearing group also unticks every clearing option and reports that as a change, while
// UseEeCode stays on. Showing the group again clears UseEeCode but keeps ExportSSN. Clear(false)
// returns default options and disables the frame.
TEST_F(ExportFramesTest, ExportOptionsShowOneGroupAndUntickTheOtherAsAChange) {
    TEEExportOptionsFrm frame;
    frame.show();
    gui_tasks_test::TChangeCounter<TOptionsBaseFrm> changes(&frame);
    TEEExportOptions all;
    all.ExportSSN = all.ExportRates = all.ExportBranch = all.ExportDepartment = true;
    all.AllowClearingOfCardNumber1 = all.AllowClearingOfSupervisor = true;
    all.AllowClearingOfWebPassword = all.AllowClearingOfWebLogin = true;
    all.UseTimeClockNumber = all.UseEeAddInfo = all.UseEeCode = true;
    frame.SetOptions(all);
    EXPECT_EQ(frame.GetOptions(), all);
    EXPECT_EQ(changes.count(), 0);

    frame.EnableAllowClearingOptions(false);  // a TimeWorks Plus site
    EXPECT_FALSE(frame.ClearingGroup()->isVisible());
    EXPECT_TRUE(frame.ClockNumberGroup()->isVisible());
    EXPECT_FALSE(AnyClearingAllowed(frame.GetOptions()));
    EXPECT_TRUE(frame.GetOptions().UseEeCode);
    EXPECT_GT(changes.count(), 0) << "unticking is saved like an operator's change";

    frame.EnableAllowClearingOptions(true);
    EXPECT_TRUE(frame.ClearingGroup()->isVisible());
    EXPECT_FALSE(frame.GetOptions().UseEeCode);
    EXPECT_TRUE(frame.GetOptions().ExportSSN);

    frame.Clear(false);
    EXPECT_EQ(frame.GetOptions(), TEEExportOptions());
    EXPECT_FALSE(frame.isEnabled());
}

TEST_F(ExportFramesTest, PlannedActionsAreReviewedInTheirWindow) {
    TModalAnswers modals;
    // Text of only spaces and line breaks returns true without opening any window.
    EXPECT_TRUE(ConfirmActionsWindow(nullptr, " \r\n ")) << "nothing planned: no window";
    EXPECT_TRUE(modals.titles.empty());

    std::string shown;
    modals.Queue([&](QDialog& dialog) {
        shown = dialog.findChild<QPlainTextEdit*>("Memo")->toPlainText().toStdString();
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ConfirmActionsWindow(nullptr, "line 1\r\nline 2"));
    // The memo shows CR LF line breaks as LF. The window title is the application name that App()
    // set.
    EXPECT_EQ(shown, "line 1\nline 2");
    EXPECT_EQ(modals.titles.back(), "Velmora TimeWorks Import");
    modals.Queue([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(ConfirmActionsWindow(nullptr, "plan"));
    // A zero count proves that each window opened had a queued answer.
    EXPECT_EQ(modals.unexpected, 0);
}

// The parameters live in a task store in a temporary folder, so reloading the task reads what was
// actually saved, not the in-memory task.
TEST_F(ExportFramesTest, ExportTaskParametersAreSavedOnOkOnlyAfterTheFilterCheck) {
    testing_support::TempDir dir;
    TTaskStore store(dir.File("Tasks"));
    TVelCompanyDef company;
    company.ClNbr = 12;
    company.CoNbr = 345;
    company.CustomCompanyNumber = "NW01";
    company.CustomClientNumber = "CL7";
    IScheduledTaskPtr task = store.NewTask("EEExport", "Employee Export", company);
    TEEExportOptions options;
    options.ExportRates = true;
    // The empty prefix passed here must match the one later passed to the Load functions.
    SaveEEExportOptions(options, *task->ParamSettings(), "");
    auto dbdt = Dbdt();

    TModalAnswers modals;
    std::vector<std::string> errors;
    auto showError = [&](const std::string& message) { errors.push_back(message); };
    // Cancel keeps the stored parameters.
    modals.Queue([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("ExportSSN")->setChecked(true);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(EditEEExportTask(*task, *dbdt, true, nullptr, showError));
    EXPECT_EQ(LoadEEExportOptions(*store.LoadTask(task->GUID())->ParamSettings(), ""), options);

    // OK with a D/B/D/T filter on and nothing ticked is refused; then a row is ticked.
    modals.Queue([&](QDialog& dialog) {
        // The window the runner gets is a TDialogHolder that wraps the parameter frame, which is
        // reached through Dialog().
        auto* holder = static_cast<TDialogHolder*>(&dialog);
        auto* frame = static_cast<TEEExportDlg*>(holder->Dialog());
        EXPECT_EQ(dialog.windowTitle(), "Employee Export Task Parameters");
        frame->OptionsFrm()->Box("ExportSSN")->setChecked(true);
        frame->FilterFrm()->DBDTFrm()->LevelList()->setCurrentIndex(0);
        // With division level chosen and no row ticked, accept leaves the result at 0 and reports
        // the check message through showError. Once row 0 (division 10) is ticked, the second
        // accept closes the dialog.
        holder->accept();
        EXPECT_EQ(holder->result(), 0) << "still open";
        frame->FilterFrm()->DBDTFrm()->Grid()->CheckModel()->SetChecked(0, true);
        holder->accept();
        return holder->result();
    });
    EXPECT_TRUE(EditEEExportTask(*task, *dbdt, true, nullptr, showError));
    // Exactly one error means the second accept passed the filter check.
    EXPECT_EQ(errors,
              (std::vector<std::string>{"D/B/D/T filter is enabled but no items are selected"}));
    IScheduledTaskPtr reloaded = store.LoadTask(task->GUID());
    options.ExportSSN = true;
    EXPECT_EQ(LoadEEExportOptions(*reloaded->ParamSettings(), ""), options);
    const TEEFilter saved = LoadEEFilter(*reloaded->ParamSettings(), "");
    EXPECT_TRUE(saved.DBDT.Use);
    EXPECT_EQ(saved.DBDT.Items, (TDBDTFilterItems{{"10"}}));
}

}  // namespace
