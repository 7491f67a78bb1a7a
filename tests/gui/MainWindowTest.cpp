// The main window against the payroll and time clock simulators: connection, company choice,
// per-company settings, the import with its questions and result, and the import preview.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include "GuiTestSupport.h"
#include "common/ConnectionSettings.h"
#include "gui/app/ActionButton.h"
#include "gui/payroll/SortedGrid.h"
#include "gui/payroll/VelAPIConnectionParamFrm.h"
#include "gui/payroll/VelmoraCompanySelectorFrm.h"
#include "gui/payroll/VelmoraDsFrm.h"
#include "gui/timeclock/ImportPreviewFrm.h"
#include "gui/timeclock/LaborMappingFrm.h"
#include "gui/timeclock/RateImportOptionFrm.h"
#include "gui/timeclock/SwipeClockConnectionParamFrm.h"
#include "gui/timeclock/TCImportOptionsFrm.h"
#include "payroll/tcimport/CSWriter.h"
#include "timeclock/import/TCImportOptions.h"

using namespace gui_test;
using testing_support::ReadFileText;

namespace {

// Fixture shared by every test: the settings are written first, then a window is opened on them,
// then a company is chosen through the same widgets the operator uses. The first test shows that a
// window reads the saved connection when it opens, so settings must be saved before OpenWindow.
// ASSERT_* inside these void helpers only leaves the helper, so the calling test carries on after
// a helper failure.
class MainWindowTest : public TWindowTest {
  protected:
    // The bureau's login saved, Northwind Staffing's site saved (unless told otherwise).
    void SaveSettings(bool northwindSite = true) {
        // The bureau login goes under the empty path, outside any company. The site goes under the
        // company's own path, so only Northwind Staffing gets a timeclock connection.
        auto settings = env->Settings();
        SaveVelAPIConnectionParam(BureauLogin(*sims), *settings, "");
        if (northwindSite)
            SaveConnectionSettings(NorthwindSite(), *settings,
                                   CompanyUniquePath(kNorthwindStaffing));
    }
    std::unique_ptr<TMainFm> OpenWindow() {
        // The window is shown and pending events are processed so that its startup work has
        // finished before a test reads tabs or actions. Tests reset the returned pointer to
        // destroy one window before opening the next.
        auto window = std::make_unique<TMainFm>(env->Make());
        window->show();
        ProcessEvents();
        return window;
    }
    // "Get data" and the company chosen in the drop-down list as the operator does.
    void ConnectAndChoose(TMainFm& window, const std::string& companyNumber) {
        // Action enabled states are read only after UpdateActions. The message streamed after the
        // assert is evaluated only when the assert fails, so front() is never reached on an empty
        // error list.
        window.UpdateActions();
        ASSERT_TRUE(window.ConnectToVel()->isEnabled());
        window.ConnectToVel()->trigger();
        ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
        QComboBox* list = window.CompanySelector()->CompanyList();
        int index = -1;
        // Picks the item whose text begins with the number, e.g. "NW01" matches "NW01 Northwind
        // Staffing". If several items match, the last one wins. If none match, index stays -1 and
        // the following assert stops the helper.
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i).startsWith(QString::fromStdString(companyNumber))) index = i;
        ASSERT_GE(index, 0) << companyNumber;
        // setCurrentIndex alone never emits activated, which Qt emits only on user interaction.
        // The popup is opened and closed, and the signal is emitted by hand, so the window reacts
        // as if the operator had picked the item.
        list->showPopup();
        list->setCurrentIndex(index);
        list->hidePopup();
        emit list->activated(index);
        // Lets queued work from the choice finish, then refreshes Run and Preview, whose enabled
        // state depends on the chosen company.
        ProcessEvents();
        window.UpdateActions();
    }
};

TEST_F(MainWindowTest, WithoutSavedConnectionOpensOnConnectionTabAndGetDataWaitsForAllThree) {
    auto window = OpenWindow();
    EXPECT_EQ(window->Tabs()->currentIndex(), TMainFm::kConnectionTab);
    const QStringList captions = {"Connection settings",
                                  "Company settings",
                                  "Employee export",
                                  "Timeclock data import",
                                  "Scheduled tasks",
                                  "Scheduler settings",
                                  "Log"};
    ASSERT_EQ(window->Tabs()->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(PlainCaption(window->Tabs()->tabText(i)), captions[i]);
    EXPECT_EQ(PlainCaption(window->ConnectToVel()->text()), "Get data");
    EXPECT_EQ(window->ImportStatusLabel()->text(), "");
    EXPECT_FALSE(window->ImportOptionsFrame()->isEnabled());

    TVelAPIConnectionParamFrm* frame = window->ConnectionFrame();
    // Each step fills one field of the connection frame. Get data must be disabled before every
    // step, and it becomes enabled only after the third field, the password. This shows that
    // server, user name and password are all required.
    struct TStep {
        QLineEdit* Edit;
        QString Text;
        bool Enabled;
    } steps[] = {
        {frame->APIServerEdit,
         QString::fromStdString(sims->Payroll.Host() + ":" + std::to_string(sims->Payroll.Port())),
         false},
        {frame->UserNameEdit, "operator", false},
        {frame->PasswordEdit, "Payr0ll!", true}};
    for (const auto& step : steps) {
        window->UpdateActions();
        EXPECT_FALSE(window->ConnectToVel()->isEnabled());
        // The server field takes "host:port". The stored settings read below keep host and port as
        // separate values, so the text is split when it is saved.
        step.Edit->setText(step.Text);
        window->UpdateActions();
        EXPECT_EQ(window->ConnectToVel()->isEnabled(), step.Enabled) << step.Text.toStdString();
    }
    // Each change was saved at once, outside any company; the password only when asked to.
    auto stored = LoadVelAPIConnectionParam(*window->Logger(), *env->Settings(), "");
    EXPECT_EQ(stored.APIServerAddress, sims->Payroll.Host());
    EXPECT_EQ(stored.APIServerPort, sims->Payroll.Port());
    EXPECT_EQ(stored.Username, "operator");
    EXPECT_EQ(stored.Password, "");
    frame->SavePasswordCheck->setChecked(true);
    EXPECT_EQ(LoadVelAPIConnectionParam(*window->Logger(), *env->Settings(), "").Password,
              "Payr0ll!");

    // With a valid connection saved, the next window opens on the export tab.
    window.reset();
    window = OpenWindow();
    EXPECT_EQ(window->Tabs()->currentIndex(), TMainFm::kExportTab);
}

TEST_F(MainWindowTest, CompanyChoiceFillsImportOptionsFromTheSiteAndSavesChanges) {
    SaveSettings();
    auto window = OpenWindow();
    ConnectAndChoose(*window, "NW01");
    EXPECT_EQ(PlainCaption(window->ConnectToVel()->text()), "Refresh data");
    EXPECT_EQ(window->SiteName(), "NW01 Northwind Staffing");
    // "TimeWorks" appears only when the chosen company has a saved site; the test without a site
    // expects an empty label.
    EXPECT_EQ(window->ImportStatusLabel()->text(), "TimeWorks");
    TTCImportOptionsFrm* options = window->ImportOptionsFrame();
    ASSERT_TRUE(options->isEnabled());
    // The site's prompt definitions are the labor choices: "X Job" among them.
    QComboBox* job = options->LaborMapping->Item(4)->cbFields;
    EXPECT_GE(job->findText("X Job"), 0);
    EXPECT_GE(job->findText("D Home Department"), 0);
    // The site's locations are the branches to filter by.
    EXPECT_EQ(window->TimeClockConnectionFrame()->GetParam().Site, "NW01");

    // Changes by the operator land under the company's subtree at once.
    options->SummarizeCheck->click();
    options->RateImport->Item(2)->click();
    job->setCurrentIndex(job->findText("X Job"));
    // Emitted by hand for the same reason as in ConnectAndChoose. The store reacts to activated,
    // and "X Job" is saved as JobField "X", the code before the name.
    emit job->activated(job->currentIndex());
    TTCImportOptions stored;
    // Reading straight from the settings proves that each change was written at once, with no
    // explicit save step.
    LoadTCImportOptions(*env->Settings(), CompanyUniquePath(kNorthwindStaffing), 0, stored);
    EXPECT_TRUE(stored.Summarize);
    EXPECT_EQ(stored.RateImport, 2);
    EXPECT_EQ(stored.LaborMapping.JobField, "X");
    // Settings outside the import frame, such as the consolidated database flag, are also saved
    // under the company's path.
    window->ExtAppSettingsFrame()->ConsolidatedCheck->click();
    EXPECT_TRUE(LoadExtAppSettings(*env->Settings(), CompanyUniquePath(kNorthwindStaffing))
                    .ConsolidatedDatabase);

    // A new window shows the saved options for the company.
    window.reset();
    window = OpenWindow();
    ConnectAndChoose(*window, "NW01");
    EXPECT_TRUE(window->ImportOptionsFrame()->SummarizeCheck->isChecked());
    EXPECT_EQ(window->ImportOptionsFrame()->RateImport->GetValue(), 2);
    EXPECT_EQ(window->ImportOptionsFrame()->GetOptions().LaborMapping.JobField, "X");
}

// No site is saved, so this test exercises only the payroll side: the client list, and the company
// list that follows from the client.
TEST_F(MainWindowTest, ClientChoiceFetchesThatClientOnceAndShowsItsCompanies) {
    SaveSettings(false);
    auto window = OpenWindow();
    ConnectAndChoose(*window, "NW01");
    QComboBox* clients = window->CompanySelector()->ClientList();
    ASSERT_EQ(clients->count(), 2);
    auto choose = [&](int index) {
        clients->showPopup();
        clients->setCurrentIndex(index);
        clients->hidePopup();
        emit clients->activated(index);
        ProcessEvents();
    };
    choose(1);
    QComboBox* companies = window->CompanySelector()->CompanyList();
    ASSERT_EQ(companies->count(), 1);
    EXPECT_EQ(companies->itemText(0), "HF01 Harbor Foods Retail");
    // Choosing the second client switches the current company to Harbor's (number 21) and loads
    // its batches; the grid tooltip shows one record.
    EXPECT_EQ(window->VelData().GetClCo().CoNbr, 21);
    EXPECT_EQ(window->PrPrBatchFrame()->Batches()->Grid()->toolTip(), "Record Count: 1");
    choose(0);
    choose(1);
    // Harbor's three client tables were fetched once, each after opening its database,
    // although the client was chosen twice.
    const std::string calls = sims->Payroll.Control("calls");
    // Scans the simulator's JSON call log for each openClient call. The call text runs up to the
    // next closing brace. Calls whose argument list ends in ", 2]" are counted, and the size guard
    // keeps size()-4 from wrapping on short text. Three such calls after choosing the client twice
    // means nothing was refetched on the second choice.
    size_t harborOpens = 0;
    for (size_t at = calls.find("\"vel.sb.openClient\""); at != std::string::npos;
         at = calls.find("\"vel.sb.openClient\"", at + 1)) {
        const std::string call = calls.substr(at, calls.find('}', at) - at);
        if (call.size() > 4 && call.substr(call.size() - 4) == ", 2]") ++harborOpens;
    }
    EXPECT_EQ(harborOpens, 3u);
    EXPECT_EQ(window->VelData().GetClCo().CoNbr, 21);
}

TEST_F(MainWindowTest, CompanyWithoutSiteOpensCompanySettingsAndReloadsOnImportTab) {
    SaveSettings(false);
    auto window = OpenWindow();
    ConnectAndChoose(*window, "NW01");
    EXPECT_EQ(window->Tabs()->currentIndex(), TMainFm::kCompanyTab);
    EXPECT_FALSE(window->ImportOptionsFrame()->isEnabled());
    EXPECT_EQ(window->ImportStatusLabel()->text(), "");
    EXPECT_FALSE(window->RunAction()->isEnabled());
    EXPECT_EQ(window->SiteName(), "???");

    // The operator enters the site on the company tab, then opens the import tab: the import
    // options are read for the new connection.
    TSwipeClockConnectionParamFrm* site = window->TimeClockConnectionFrame();
    ASSERT_TRUE(site->isEnabled());
    // Each edit is saved as soon as it is typed, which the load below confirms, before any tab
    // change.
    site->SiteEdit->setText("NW01");
    site->UserNameEdit->setText("northwind.api");
    site->PasswordEdit->setText("Northwind-Secret-11");
    site->SavePasswordCheck->setChecked(true);
    EXPECT_EQ(LoadConnectionSettings(*env->Settings(), CompanyUniquePath(kNorthwindStaffing)).Site,
              "NW01");
    // Switching to the import tab is what reloads the import options for the new connection. The
    // checks below fail if the options are read only when a company is chosen.
    window->Tabs()->setCurrentIndex(TMainFm::kImportTab);
    ProcessEvents();
    EXPECT_TRUE(window->ImportOptionsFrame()->isEnabled());
    EXPECT_EQ(window->ImportStatusLabel()->text(), "TimeWorks");
    EXPECT_EQ(window->SiteName(), "NW01 Northwind Staffing");
    EXPECT_TRUE(window->RunAction()->isEnabled());
}

TEST_F(MainWindowTest, RunImportSendsTheBatchAndReportsTheResult) {
    SaveSettings();
    auto window = OpenWindow();
    ConnectAndChoose(*window, "NW01");
    // Choosing the company also loads its open payroll batch; 5001 is the number expected in the
    // import sent below.
    ASSERT_TRUE(window->VelData().CanGetPrBatch());
    EXPECT_EQ(window->VelData().GetPrBatch().PrBatchNbr, 5001);
    ASSERT_TRUE(window->RunAction()->isEnabled());
    // The site's name is more than the company's number: the operator confirms.
    env->Operator->QueueAnswer(
        true, "from \"NW01 Northwind Staffing\" company into \"Northwind Staffing\" (NW01)");
    window->RunAction()->trigger();

    EXPECT_TRUE(env->Operator->Errors.empty())
        << (env->Operator->Errors.empty() ? "" : env->Operator->Errors.front());
    ASSERT_EQ(env->Operator->Messages.size(), 1u);
    EXPECT_EQ(env->Operator->Messages.front(),
              "Timeclock import completed: 3 check lines accepted, none rejected.");
    EXPECT_EQ(env->Operator->PendingAnswers(), 0u);
    EXPECT_EQ(env->Operator->OpenWaits, 0);
    // The payroll simulator records each import it receives. Finding batch 5001 there ties the
    // sent file to the batch loaded at company choice.
    const std::string imports = sims->Payroll.Control("imports");
    EXPECT_NE(imports.find("\"batch\": 5001"), std::string::npos) << imports;
    EXPECT_TRUE(Contains(LoggedMessages(*window), "Timeclock import completed"));
    // The action's block and its options are in the user log.
    const std::string log = ReadFileText(env->Temp.File("user.log"));
    EXPECT_NE(log.find("User clicked \"Run import\""), std::string::npos) << log;
    EXPECT_NE(log.find("Rate Import"), std::string::npos);
}

TEST_F(MainWindowTest, SiteOfAnotherCompanyAsksAndNoAbortsSilently) {
    SaveSettings(false);
    // The Logistics company is given Northwind Staffing's site, so the names differ and the
    // confirmation question is asked.
    SaveConnectionSettings(NorthwindSite(), *env->Settings(),
                           CompanyUniquePath(kNorthwindLogistics));
    auto window = OpenWindow();
    ConnectAndChoose(*window, "NW02");
    ASSERT_TRUE(window->RunAction()->isEnabled());
    env->Operator->QueueAnswer(false, "into \"Northwind Logistics\" (NW02)");
    window->RunAction()->trigger();
    ASSERT_EQ(env->Operator->Questions.size(), 1u);
    EXPECT_EQ(env->Operator->Questions.front(),
              "You are about to import timeclock information from \"NW01 Northwind Staffing\" "
              "company into "
              "\"Northwind Logistics\" (NW02) company. Do you want to proceed?");
    // After a No, the only trace is "Operation aborted" in the user log: no error, no message, and
    // nothing received by payroll.
    EXPECT_TRUE(env->Operator->Errors.empty());
    EXPECT_TRUE(env->Operator->Messages.empty());
    EXPECT_EQ(sims->Payroll.Control("imports"), "[]");
    EXPECT_NE(ReadFileText(env->Temp.File("user.log")).find("Operation aborted"),
              std::string::npos);
}

TEST_F(MainWindowTest, PreviewShowsTheLinesOfTheImportWithTotalsAndSendsNothing) {
    SaveSettings();
    auto window = OpenWindow();
    ConnectAndChoose(*window, "NW01");
    ASSERT_TRUE(window->PreviewAction()->isEnabled());
    std::optional<TImportPreview> shown;
    std::string csvFile = env->Temp.File("preview.csv");
    // Replaces the display of the preview with a hook that receives the frame. The test copies the
    // preview and writes the CSV from inside the hook, while the frame is at hand.
    window->ShowPreview = [&](TImportPreviewFrm& frame) {
        shown = frame.Preview();
        EXPECT_EQ(frame.LinesGrid()->model()->rowCount(),
                  static_cast<int>(frame.Preview().Lines.size()));
        EXPECT_EQ(frame.EmployeeTotals()->rowCount(),
                  static_cast<int>(frame.Preview().ByEmployee.size()));
        // Ascending by code.
        EXPECT_EQ(frame.EmployeeTotals()->item(0, 0)->text(), "101");
        EXPECT_EQ(frame.EmployeeTotals()->item(1, 0)->text(), "102");
        frame.SaveCsv(csvFile);
    };
    window->PreviewAction()->trigger();
    ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(sims->Payroll.Control("imports"), "[]");

    // The site's punches of 1 to 14 December: vacation for 101, a shift and a pay line for
    // 102; 103 is blocked from export.
    EXPECT_DOUBLE_EQ(shown->Total.Hours, 16.0);
    EXPECT_DOUBLE_EQ(shown->Total.Amount, 50.0);
    ASSERT_EQ(shown->ByEmployee.size(), 2u);
    EXPECT_DOUBLE_EQ(shown->ByEmployee.at("101").Hours, 8.0);
    EXPECT_DOUBLE_EQ(shown->ByEmployee.at("102").Hours, 8.0);
    EXPECT_DOUBLE_EQ(shown->ByEmployee.at("102").Amount, 50.0);
    // Hours summed over the E/D codes must equal the overall total, so each line is counted under
    // exactly one code.
    double byCodes = 0;
    for (const auto& [code, total] : shown->ByEDCode) byCodes += total.Hours;
    EXPECT_DOUBLE_EQ(byCodes, 16.0);
    EXPECT_DOUBLE_EQ(shown->ByEDCode.at("E01").Amount, 50.0);

    const std::string csv = ReadFileText(csvFile);
    // Lines end in CRLF. As the expected text shows, header names containing a space or slash are
    // quoted. On 102's pay line, the empty Hours and Rate are written as "" and the amount has two
    // decimals.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Employee,Name,\"E/D code\",Hours,Amount,Rate,Date,Division,Branch,Department,Team,"
              "Job,Shift,\"Rate code\",\"W/C code\"");
    EXPECT_NE(csv.find("\r\n102,\"Bob OBrien\",E01,\"\",50.00,\"\",2026-12-03,"), std::string::npos)
        << csv;
    EXPECT_TRUE(Contains(LoggedMessages(*window), "lines would be imported"));
    EXPECT_NE(ReadFileText(env->Temp.File("user.log")).find("User clicked \"Preview import\""),
              std::string::npos);

    // The import then sends exactly the previewed lines.
    env->Operator->QueueAnswer(true, "NW01 Northwind Staffing");
    window->RunAction()->trigger();
    const std::string imports = sims->Payroll.Control("imports");
    // Counts each `["` in the import record, one per sent line. Equality with the previewed line
    // count shows that Run import sends what Preview showed.
    size_t sent = 0;
    for (size_t at = imports.find("[\""); at != std::string::npos; at = imports.find("[\"", at + 1))
        ++sent;
    EXPECT_EQ(sent, shown->Lines.size()) << imports;
}

// The check before sending, as the operator meets it: the preview lists the problems beside
// the lines; "Run import" refuses while there are errors and asks when there are warnings.
TEST_F(MainWindowTest, ProblemsAreListedInThePreviewAndDecideWhatRunImportDoes) {
    // Three cards: 101 with a translatable REG shift, 102 with a SICK category that gives an
    // error, and 199, an employee payroll does not have, which gives a warning.
    const std::string good =
        R"({"employee": "101", "punches": [{"id": 1, "PunchDate": "2026-12-02", "Type": "Times",
            "InDT": "2026-12-02T08:00:00", "OutDT": "2026-12-02T16:00:00", "NonOTHours": 8,
            "Category": "REG"}]})";
    const std::string sick =
        R"({"employee": "102", "punches": [{"id": 2, "PunchDate": "2026-12-03", "Type": "Hours",
            "NonOTHours": 8, "Category": "SICK"}]})";
    const std::string unknown =
        R"({"employee": "199", "punches": [{"id": 3, "PunchDate": "2026-12-04", "Type": "Hours",
            "NonOTHours": 4, "Category": "REG"}]})";
    // Replaces the cards the timeclock simulator serves for NW01. The second call, further down,
    // changes what later runs fetch without reopening the window.
    auto serve = [&](const std::string& cards) {
        sims->TimeClock.Control("cards", R"({"site": "NW01", "cards": [)" + cards + "]}");
    };
    serve(good + "," + sick + "," + unknown);
    SaveSettings();
    auto window = OpenWindow();
    ConnectAndChoose(*window, "NW01");

    QStringList rows, details;
    window->ShowPreview = [&](TImportPreviewFrm& frame) {
        QTableWidget* list = frame.ProblemsList();
        for (int row = 0; row < list->rowCount(); ++row) {
            QStringList cells;
            // Reads the first five columns of each row as "level|employee|name|date|reference".
            // The 199 warning row has an empty reference.
            for (int column = 0; column < 5; ++column) cells << list->item(row, column)->text();
            rows << cells.join("|");
            // The whole problem under the list for the current row, and as every cell's tip.
            list->setCurrentCell(row, 3);
            details << frame.ProblemDetail()->text();
            EXPECT_EQ(list->item(row, 5)->toolTip(), details.back());
        }
        EXPECT_NE(
            frame.findChild<QLabel*>("ProblemsSummary")->text().indexOf("nothing would be sent"),
            -1);
        // 102's line is left out of the grid because it has an error; 101's and 199's lines
        // remain.
        EXPECT_EQ(frame.LinesGrid()->model()->rowCount(), 2);  // 101's and 199's
    };
    window->PreviewAction()->trigger();
    ASSERT_TRUE(env->Operator->Errors.empty()) << env->Operator->Errors.front();
    EXPECT_EQ(rows, (QStringList{"Error|102|Bob OBrien|2026-12-03|card 2, punch 1",
                                 "Warning|199|Only InTimeWorks|2026-12-04|"}));
    ASSERT_EQ(details.size(), 2);
    EXPECT_TRUE(
        details[0].startsWith("Error: employee 102 Bob OBrien, 2026-12-03, card 2, punch "
                              "1: Cannot translate"))
        << details[0].toStdString();
    EXPECT_TRUE(
        details[1].startsWith("Warning: employee 199 Only InTimeWorks, 2026-12-04: The "
                              "payroll company has no employee 199"))
        << details[1].toStdString();

    // Errors: refused, with the list.
    env->Operator->QueueAnswer(true, "NW01 Northwind Staffing");
    window->RunAction()->trigger();
    ASSERT_EQ(env->Operator->Errors.size(), 1u);
    const std::string refusal = env->Operator->Errors.front();
    // rfind with position 0 is a starts-with test on the refusal text.
    EXPECT_EQ(refusal.rfind("The timeclock import was not sent: 1 error, 1 warning, 0 notes.", 0),
              0u)
        << refusal;
    EXPECT_NE(refusal.find("<SICK>"), std::string::npos);
    EXPECT_NE(refusal.find("employee 199"), std::string::npos);
    EXPECT_EQ(sims->Payroll.Control("imports"), "[]");

    // Warnings only: asked first; No sends nothing and shows nothing, Yes sends.
    serve(good + "," + unknown);
    // The No run comes first, then the Yes run. Each run queues two answers, one for the company
    // confirmation and one for the warnings question. PendingAnswers returning 0 shows that both
    // questions were asked in that order.
    for (bool yes : {false, true}) {
        env->Operator->QueueAnswer(true, "NW01 Northwind Staffing");
        env->Operator->QueueAnswer(yes, "The timeclock import has 0 errors, 1 warning, 0 notes:");
        window->RunAction()->trigger();
        EXPECT_EQ(env->Operator->PendingAnswers(), 0u);
        EXPECT_EQ(sims->Payroll.Control("imports") != "[]", yes);
    }
    // No showed nothing; Yes sent the file and 199's line came back rejected, as warned.
    ASSERT_EQ(env->Operator->Errors.size(), 2u);
    EXPECT_EQ(env->Operator->Errors.back(),
              "Timeclock import partially completed: 1 check line was rejected, 1 was accepted. "
              "(checked before sending: 0 errors, 1 warning, 0 notes)");
    EXPECT_NE(env->Operator->Questions.back().find("employee 199"), std::string::npos);
}

// Pictures of every tab at the first and at the smallest size, for a look by eye: set
// VELMORA_SCREENSHOT_DIR (scripts/screenshots.sh does, under Xvfb).
TEST_F(MainWindowTest, Screenshots) {
    // The test is skipped unless the variable names a directory; an empty value counts as unset.
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (dir == nullptr || dir[0] == '\0') GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR not set";
    SaveSettings();
    auto window = OpenWindow();
    ConnectAndChoose(*window, "NW01");
    // Runs one import so the log tab has content in the pictures.
    env->Operator->QueueAnswer(true);
    window->RunAction()->trigger();  // something in the log
    struct TSize {
        int Width, Height;
    } sizes[] = {{1084, 698}, {800, 550}};
    for (const auto& size : sizes) {
        window->resize(size.Width, size.Height);
        for (int tab = 0; tab < window->Tabs()->count(); ++tab) {
            window->Tabs()->setCurrentIndex(tab);
            ProcessEvents();
            // File names carry the tab index and the size, e.g. "tab0-1084x698.png". Saving
            // reports failure, for instance when the directory does not exist.
            const QString file =
                QString("%1/tab%2-%3x%4.png").arg(dir).arg(tab).arg(size.Width).arg(size.Height);
            EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
        }
    }
}

}  // namespace
