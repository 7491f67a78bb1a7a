// The main window's building blocks on their own: connection frames, password edit, employee
// filter and chooser, grids, wait and progress indicators, deferred calls, the dialog holder and
// the log view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QTreeWidget>

#include "common/Exceptions.h"
#include "gui/app/DeferredCall.h"
#include "gui/app/Dialogs.h"
#include "gui/app/GuiInteraction.h"
#include "gui/app/WaitIndicators.h"
#include "gui/log/LoggerViewFrames.h"
#include "gui/payroll/MemTableModel.h"
#include "gui/payroll/SortedGrid.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"
#include "gui/timeclock/MultipleChoiceFrm.h"
#include "gui/timeclock/SwipeClockEEFilterFrm.h"
#include "payroll/MemTable.h"
#include "timeclock/XMLDoc.h"

namespace {

TEST(ConnectionParamFrmTest, AddressAndPortFollowTheColonRule) {
    struct TCase {
        QString Address;
        bool Valid;
        std::string Host;  // empty: GetParam raises
        // The expected port; 0 together with an empty host marks the case whose GetParam must
        // throw.
        int Port;
    } cases[] = {
        {"api.bureau.test", true, "api.bureau.test", 9943},
        {"  api.bureau.test:9944 ", true, "api.bureau.test", 9944},
        {"api.bureau.test:port", false, "", 0},  // the frame shows why
        {"a:1:2", false, "a:1:2", 9943},
        {"   ", false, "", 9943},
    };
    TVelAPIConnectionParamFrm frame;
    // A user name and password are filled so that, until the password is cleared below, validity
    // depends on the address alone.
    frame.UserNameEdit->setText("operator");
    frame.PasswordEdit->setText("pw");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        frame.APIServerEdit->setText(c.Address);
        EXPECT_EQ(frame.IsValid(), c.Valid);
        // Only a case with an empty host and port 0 expects GetParam to throw; the blank address
        // has port 9943, so it is read back as an empty host with the default port even though
        // IsValid is false.
        if (c.Host.empty() && c.Port == 0) {
            EXPECT_THROW(frame.GetParam(), EqzException);
            continue;
        }
        TVelAPIConnectionParam param = frame.GetParam();
        EXPECT_EQ(param.APIServerAddress, c.Host);
        EXPECT_EQ(param.APIServerPort, c.Port);
    }
    // SetParam writes the port only when it differs from 9943: with 9943 the edit shows the bare
    // host, and with 9944 it shows "host:9944".
    TVelAPIConnectionParam shown{"api.bureau.test", 9943, "u", "p", false};
    frame.SetParam(shown);
    EXPECT_EQ(frame.APIServerEdit->text(), "api.bureau.test");
    shown.APIServerPort = 9944;
    frame.SetParam(shown);
    EXPECT_EQ(frame.APIServerEdit->text(), "api.bureau.test:9944");
    // Clearing the password makes the frame invalid even though the address is still valid.
    frame.PasswordEdit->clear();
    EXPECT_FALSE(frame.IsValid());
}

// SetParam fills the edits without emitting ChangedByUser, while an edit made afterwards emits it
// exactly once.
TEST(ConnectionParamFrmTest, FillingByProgramIsNoChangeByTheOperator) {
    TVelAPIConnectionParamFrm frame;
    int changes = 0;
    QObject::connect(&frame, &TOptionsBaseFrm::ChangedByUser, [&] { ++changes; });
    frame.SetParam({"host", 9943, "user", "secret", true});
    EXPECT_EQ(changes, 0);
    frame.UserNameEdit->setText("other");
    EXPECT_EQ(changes, 1);
}

// SetPassword shows one blank per character rather than per byte, so the seven-byte string gives
// six blanks. GetPassword returns the stored bytes until the operator types, and after that it
// returns the typed text.
TEST(PasswordEditTest, ShowsOnlyMaskedBlanksAndKeepsTheStoredPasswordUntilTyped) {
    TPasswordEdit edit;
    edit.SetPassword("s3cr\xC3\xA9t");  // six characters, seven bytes
    EXPECT_EQ(edit.text(), QString(6, ' '));
    EXPECT_EQ(edit.GetPassword(), "s3cr\xC3\xA9t");
    edit.setText("typed");
    EXPECT_EQ(edit.GetPassword(), "typed");
    edit.SetPassword("");
    EXPECT_EQ(edit.GetPassword(), "");
}

// Builds a NewDataSet document with one Employees element per pair, each carrying a Location and a
// Department. The text is parsed under the name "employees", and the result is wrapped for the
// filter frame.
TXMLNewDataSet Employees(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string xml = "<NewDataSet>";
    for (const auto& [location, department] : rows)
        xml += "<Employees><Location>" + location + "</Location><Department>" + department +
               "</Department></Employees>";
    xml += "</NewDataSet>";
    return TXMLNewDataSet(ParseXMLText(xml, "employees"));
}

// Locations become branches and departments become departments, each trimmed, upper-cased,
// deduplicated, stripped of empties and sorted. Here "b1" and "B1 " both give B1, the empty
// location is dropped, and "Sales", "sales" and "Ops" give OPS followed by SALES.
TEST(EEFilterFrmTest, CodesAreUpperCasedDistinctAndValidityFollowsTheKind) {
    TSwipeClockEEFilterFrm frame;
    auto employees = Employees({{"b1", "Sales"}, {"B1 ", "sales"}, {"B2", ""}, {"", "Ops"}});
    frame.SetBranchAndDepartmentCodes(&employees);
    EXPECT_EQ(frame.Branches(), QStringList({"B1", "B2"}));
    EXPECT_EQ(frame.Departments(), QStringList({"OPS", "SALES"}));
    // With the default kind nothing is filtered, so the frame is valid and the chooser stays
    // disabled.
    EXPECT_TRUE(frame.IsValid());  // no filtering
    EXPECT_FALSE(frame.Chooser()->isEnabled());

    TSwipeClockEEFilter filter;
    // Kind 1 filters by branch. A code that none of the loaded employees has, such as GONE, is
    // neither offered in the chooser nor read back.
    filter.Kind = 1;
    filter.BranchCodes.Add("B2");
    filter.BranchCodes.Add("GONE");  // no employee has it any more
    filter.DepartmentCodes.Add("OPS");
    frame.SetEEFilter(filter);
    EXPECT_EQ(frame.Chooser()->SelectedItems(), QStringList({"B2"}));
    EXPECT_TRUE(frame.IsValid());
    TSwipeClockEEFilter read = frame.GetEEFilter();
    EXPECT_EQ(read.BranchCodes.Items(), std::vector<std::string>({"B2"}));
    // The department codes are not shown while the filter is by branch, but GetEEFilter still
    // returns them unchanged.
    EXPECT_EQ(read.DepartmentCodes.Items(), std::vector<std::string>({"OPS"}));  // kept

    // Moving the only selected branch back leaves branch filtering without a branch.
    frame.Chooser()->SelectedList()->selectAll();
    frame.Chooser()->RemoveButton()->click();
    EXPECT_FALSE(frame.IsValid());
    // Switching to departments shows the kept department codes.
    frame.KindButton(2)->click();
    EXPECT_EQ(frame.Chooser()->SelectedItems(), QStringList({"OPS"}));
    EXPECT_TRUE(frame.IsValid());
    EXPECT_TRUE(frame.GetEEFilter().BranchCodes.Items().empty());
}

// The cases cover a plain "s", "y" after a consonant turning into "ies", and "es" after x, s and
// o.
TEST(EEFilterFrmTest, PluralsOfTheListHeaders) {
    const std::pair<const char*, const char*> cases[] = {
        {"branch", "branches"}, {"department", "departments"},
        {"city", "cities"},     {"box", "boxes"},
        {"bus", "buses"},       {"hero", "heroes"}};
    for (const auto& [word, plural] : cases) EXPECT_EQ(PluralOf(word), plural) << word;
}

// Setup sorts the available items and highlights the first one, so Add starts enabled and Remove
// stays disabled while nothing is selected. Moving all three items in one click emits Moved only
// once.
TEST(MultipleChoiceFrmTest, ButtonsFollowTheHighlightedItemsAndMovesNotify) {
    TMultipleChoiceFrm frame;
    int moves = 0;
    QObject::connect(&frame, &TMultipleChoiceFrm::Moved, [&] { ++moves; });
    frame.Setup("Available", "Selected", {"C", "A", "B"}, {});
    EXPECT_EQ(frame.AvailableList()->item(0)->text(), "A");  // sorted
    EXPECT_TRUE(frame.AvailableList()->item(0)->isSelected());
    EXPECT_TRUE(frame.AddButton()->isEnabled());
    EXPECT_FALSE(frame.RemoveButton()->isEnabled());
    frame.AvailableList()->selectAll();
    frame.AddButton()->click();
    EXPECT_EQ(frame.SelectedItems(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(frame.AvailableList()->count(), 0);
    EXPECT_FALSE(frame.AddButton()->isEnabled());
    EXPECT_EQ(moves, 1);
}

// The model's columns follow the order of the mapping, so column 0 is "Number" backed by NBR. It
// sorts numerically, 9 then 10 then 100, giving Alpha, Beta, Gamma. Alpha was appended second, so
// proxy row 0 maps back to source row 1.
TEST(SortedGridTest, SortsByAColumnTitleAndShowsTheRecordCount) {
    TMemTable table({{"NAME", TFieldType::String, 20}, {"NBR", TFieldType::Integer}});
    table.AppendRow({"Beta", 10});
    table.AppendRow({"Alpha", 9});
    table.AppendRow({"Gamma", 100});
    TMemTableModel model;
    model.SetTable(&table, {{"Number", "NBR"}, {"Name", "NAME"}});
    TSortedGrid grid;
    grid.SetSourceModel(&model);
    EXPECT_EQ(grid.toolTip(), "Record Count: 3");
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "Number");
    grid.sortByColumn(0, Qt::AscendingOrder);  // numbers as numbers: 9, 10, 100
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "Alpha");
    EXPECT_EQ(grid.model()->index(2, 1).data().toString(), "Gamma");
    grid.setCurrentIndex(grid.model()->index(0, 0));
    EXPECT_EQ(grid.CurrentSourceRow(), 1);
    // A table without rows: the sorting proxy maps a column through row 0 and, finding none,
    // asks the model for section -1 (the payroll grids repainted so while a client loads).
    TMemTable empty({{"NAME", TFieldType::String, 20}, {"NBR", TFieldType::Integer}});
    model.SetTable(&empty, {{"Number", "NBR"}, {"Name", "NAME"}});
    // Section 5 lies beyond the two mapped columns, and with no rows the header must answer with
    // an invalid value rather than fail.
    EXPECT_FALSE(grid.model()->headerData(5, Qt::Horizontal).isValid());
    // Detaching the table leaves a model without rows, and the tooltip count falls to 0.
    model.SetTable(nullptr);
    EXPECT_EQ(grid.toolTip(), "Record Count: 0");
}

// StartWait calls nest. The first call creates the window and each call stacks its text. The
// window goes away only when the last EndWait balances the first StartWait.
TEST(WaitIndicatorTest, WaitWindowStacksTextsAndClosesWithTheLastEnd) {
    QWidget main;
    main.resize(400, 300);
    main.show();
    TLargeWaitIndicator wait(&main);
    wait.StartWait("Getting data from Velmora");
    ASSERT_NE(wait.Window(), nullptr);
    EXPECT_EQ(wait.Window()->windowTitle(), QApplication::applicationName() + " - Please wait");
    wait.StartWait("Fetching PR_BATCH");
    EXPECT_EQ(wait.Texts().size(), 2u);
    wait.EndWait();
    EXPECT_NE(wait.Window(), nullptr);
    wait.EndWait();
    EXPECT_EQ(wait.Window(), nullptr);
    // Not shown while the main window is hidden.
    main.hide();
    wait.StartWait("Packing log files");
    EXPECT_EQ(wait.Window(), nullptr);
    // EndWait is still called so that the StartWait made while the main window was hidden is
    // balanced.
    wait.EndWait();
}

// StartWait always throws, which lets the combined indicator's recovery be observed.
class TFailingWait : public IWaitIndicator {
  public:
    void StartWait(const std::string&) override { throw EqzException("cannot show"); }
    void EndWait() override {}
};

// Depth is the number of StartWait calls not yet matched by EndWait.
class TCountingWait : public IWaitIndicator {
  public:
    void StartWait(const std::string&) override { ++Depth; }
    void EndWait() override { --Depth; }
    int Depth = 0;
};

// When the second indicator's StartWait throws, the combined indicator ends the first one again,
// so its depth is back at 0 as the exception reaches the caller.
TEST(WaitIndicatorTest, CombinedIndicatorEndsTheFirstWhenTheSecondFails) {
    auto first = std::make_shared<TCountingWait>();
    TCombinedWaitIndicator combined(first, std::make_shared<TFailingWait>());
    EXPECT_THROW(combined.StartWait("x"), EqzException);
    EXPECT_EQ(first->Depth, 0);
}

// TWaitScope starts the wait on construction and ends it on destruction. With the target reset to
// null, the global indicator falls back to an override cursor that is set by StartWait and removed
// by EndWait.
TEST(WaitIndicatorTest, GlobalIndicatorForwardsToItsTarget) {
    auto target = std::make_shared<TCountingWait>();
    SetWaitIndicator(target);
    {
        TWaitScope scope(WaitIndicator(), "x");
        EXPECT_EQ(target->Depth, 1);
    }
    EXPECT_EQ(target->Depth, 0);
    SetWaitIndicator(nullptr);
    WaitIndicator().StartWait("hourglass");
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    WaitIndicator().EndWait();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The format receives the position, the total and the percentage in that order. The percentage is
// truncated: 3 of 8 is 37.5, shown as 37, and 5 of 8 is 62.5, shown as 62. ProgressPercent(1, 3)
// gives 33.
TEST(StatusBarProgressTest, PanelTextFillsPositionTotalAndPercentage) {
    TStatusBarProgress bar;
    bar.StartProgress("Employee %d of %d (%d%%)", 8);
    for (int i = 0; i < 3; ++i) bar.Step();
    EXPECT_EQ(bar.PanelText(), "Employee 3 of 8 (37%)");
    // A wait inside the count gives it back when it ends; steps handed over at once count all.
    bar.StartWait("Getting employee additional fields");
    EXPECT_EQ(bar.PanelText(), "Getting employee additional fields");
    bar.EndWait();
    // Advance(2) moves two steps at once, taking the position from 3 to 5.
    bar.Advance(2);
    EXPECT_EQ(bar.PanelText(), "Employee 5 of 8 (62%)");
    bar.EndProgress();
    EXPECT_EQ(bar.PanelText(), "");
    // A total of 0 is accepted, and the single placeholder prints 0.
    bar.StartProgress("Nothing to count %d%%", 0);
    EXPECT_EQ(bar.PanelText(), "Nothing to count 0%");
    bar.EndProgress();
    EXPECT_EQ(ProgressPercent(1, 3), 33);
}

// DeferredCall queues the callable on the event loop instead of running it at once. Deleting the
// owner before the loop runs drops the pending call.
TEST(DeferredCallTest, RunsAfterTheCurrentEventAndIsDroppedWithItsOwner) {
    int calls = 0;
    auto* owner = new QObject();
    DeferredCall(owner, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    DeferredCall(owner, [&] { ++calls; });
    delete owner;
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

// CanClose holds only while the box is ticked. Each toggle emits StateChanged, so the holder can
// reconsider whether OK may close it.
class TNameDialog : public TDialogBase {
  public:
    TNameDialog() {
        check = new QCheckBox("ready", this);
        connect(check, &QCheckBox::toggled, this, &TDialogBase::StateChanged);
        setMinimumSize(200, 80);
    }
    bool CanClose() const override { return check->isChecked(); }
    QCheckBox* check;
};

TEST(DialogEngineTest, OkWaitsForTheDialogAndTheNeverAgainBoxIsReported) {
    QWidget owner;
    owner.show();
    TNameDialog dialog;
    bool okWasDisabled = false;
    // The zero-delay timer fires inside DialogEngine's modal loop, where the holder is the active
    // modal widget. At that point OK is disabled because CanClose is false, and accept() is
    // refused so the holder stays visible. The holder's width allows for the dialog's minimum plus
    // kMargin on each side.
    QTimer::singleShot(0, [&] {
        auto* holder = qobject_cast<TDialogHolder*>(QApplication::activeModalWidget());
        ASSERT_NE(holder, nullptr);
        auto* ok = holder->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        okWasDisabled = !ok->isEnabled();
        holder->accept();  // refused: the dialog may not close yet
        EXPECT_TRUE(holder->isVisible());
        EXPECT_GE(holder->width(), dialog.minimumWidth() + 2 * TDialogHolder::kMargin);
        dialog.check->setChecked(true);
        holder->findChild<QCheckBox*>("NeverShowAgain")->setChecked(true);
        ok->click();
    });
    TDialogResult result = DialogEngine(&dialog, &owner, true);
    EXPECT_TRUE(okWasDisabled);
    EXPECT_EQ(result.ModalResult, QDialog::Accepted);
    EXPECT_TRUE(result.NeverShowAgain);
}

TEST(GuiInteractionTest, QuestionsAndMessagesUseTheDialogHolder) {
    QWidget owner;
    owner.show();
    TCountingWait progressTarget;
    // Every progress call does nothing, so only the dialog holder decides what the operator sees.
    class TNoProgress : public IProgressIndicator {
      public:
        void StartWait(const std::string&) override {}
        void EndWait() override {}
        void StartProgress(const std::string&, int) override {}
        void Step() override {}
        void EndProgress() override {}
    };
    TGuiInteraction ui(&owner, std::make_shared<TNoProgress>());
    struct TCase {
        TQuestionKind Kind;
        QDialogButtonBox::StandardButton Press;
        bool Answer;
    } cases[] = {{TQuestionKind::YesNo, QDialogButtonBox::Yes, true},
                 {TQuestionKind::YesNo, QDialogButtonBox::No, false},
                 {TQuestionKind::OkCancel, QDialogButtonBox::Ok, true},
                 {TQuestionKind::OkCancel, QDialogButtonBox::Cancel, false}};
    // For each case the pressed button decides the answer: Yes and Ok give true, and No and Cancel
    // give false.
    for (const auto& c : cases) {
        QString shown;
        // The message is captured before the button is clicked, because the click ends Ask's modal
        // loop.
        QTimer::singleShot(0, [&] {
            auto* holder = qobject_cast<TDialogHolder*>(QApplication::activeModalWidget());
            ASSERT_NE(holder, nullptr);
            shown = static_cast<TMessageDialog*>(holder->Dialog())->Message();
            holder->findChild<QDialogButtonBox*>()->button(c.Press)->click();
        });
        EXPECT_EQ(ui.Ask(c.Kind, "Do you want to proceed?"), c.Answer);
        EXPECT_EQ(shown, "Do you want to proceed?");
    }
}

// A message of hundreds of lines (a refused import's problems) keeps the dialog and its OK
// button on the screen; a short one is shown as it is.
TEST(MessageDialogTest, LongMessagesScrollWithinTheScreen) {
    QWidget owner;
    owner.show();
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QString("Warning: employee %1: The payroll company has no employee %1").arg(i);
    const int screenHeight = owner.screen()->availableGeometry().height();
    // Two messages are checked: a short question and 300 warning lines joined with CRLF.
    for (const QString& message : {QString("Do you want to proceed?"), lines.join("\r\n")}) {
        auto* dialog = new TMessageDialog("Velmora", message);
        TDialogHolder holder(dialog, &owner, false, TDialogButtons::OkOnly);
        const bool scrolls = dialog->findChild<QScrollArea*>("MessageScroll") != nullptr;
        // A scroll area is expected only for a message longer than 100 characters. The holder's
        // size hint never exceeds the available screen height, and Message returns the text as
        // given, including the CRLF separators.
        EXPECT_EQ(scrolls, message.size() > 100);
        EXPECT_LE(holder.sizeHint().height(), screenHeight);
        EXPECT_EQ(dialog->Message(), message);
    }
}

// Debug messages are not listed. Context items logged inside a block belong to the messages of
// that block: the component prefixes the message text and the employee code fills the "Employee #"
// column. The save button is enabled only once messages exist.
TEST(LogViewTest, ListsMessagesWithEmployeeAndComponentButNoDebugMessages) {
    TEeUtilityLoggerViewFrm view(nullptr, {}, DesktopLogViewShell());
    ICommonLogger& log = *view.Logger();
    EXPECT_FALSE(view.SaveButton()->isEnabled());
    log.LogDebug("Call time");
    EXPECT_EQ(view.MessagesCount(), 0);
    {
        TLogBlockScope block(log, "Employee");
        log.LogContextItem("Component", "TimeWorks connection");
        log.LogContextItem("Employee Code", "1001");
        log.LogWarning("No rate", "details here");
    }
    // This event is logged after the block has closed, so its "Employee #" cell is empty.
    log.LogEvent("Done");
    ASSERT_EQ(view.MessagesCount(), 2);
    EXPECT_TRUE(view.SaveButton()->isEnabled());
    QTreeWidget* list = view.List();
    EXPECT_EQ(list->headerItem()->text(1), "Employee #");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "1001");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "TimeWorks connection: No rate");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "");
    // Selecting a row fills the details memo with the message and the context memo with the
    // block's items, each indented by two spaces.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(view.DetailsMemo()->toPlainText().startsWith("No rate"));
    EXPECT_TRUE(view.ContextMemo()->toPlainText().contains("  Employee Code: 1001"));
}

}  // namespace
