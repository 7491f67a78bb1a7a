// The mail settings frame with its "Test" button against the SMTP simulator, and the schedule
// dialog that stands in for the system's schedule page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>

#include "../scheduler/SchedulerTestSupport.h"
#include "GuiTasksTestSupport.h"
#include "gui/mail/SmtpConfigFrm.h"
#include "gui/scheduler/ScheduleDlg.h"
#include "support/ScriptedInteraction.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"

using scheduler_test::At;
using scheduler_test::TFixedClock;
using testing_support::SimulatorProcess;
using testing_support::TempDir;
using testing_support::TScriptedInteraction;

namespace {

// The SMTP simulator and its mail folder start once per suite, while the frame and scripted
// interaction are new for each test. SetUp connects the frame to the interaction and passes the
// simulator's CA file as ExtraCaFile so its TLS certificate can be verified.
class SmtpConfigFrmTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gui_tasks_test::App();
        mailDir = new TempDir();
        smtp = new SimulatorProcess("smtp_server.py", {"--mail-dir", mailDir->Path().string()});
    }
    static void TearDownTestSuite() {
        delete smtp;
        delete mailDir;
    }
    void SetUp() override {
        frame.SetInteraction(&ui);
        TQzSMTPSecurity security;
        security.ExtraCaFile = smtp->CaFile();
        frame.SetSecurity(security);
    }
    // Finds the edit by its object name.
    void Fill(const char* name, const std::string& text) {
        frame.Edit(name)->setText(QString::fromStdString(text));
    }

    static TempDir* mailDir;
    static SimulatorProcess* smtp;
    TSmtpConfigFrm frame;
    TScriptedInteraction ui;
};
TempDir* SmtpConfigFrmTest::mailDir = nullptr;
SimulatorProcess* SmtpConfigFrmTest::smtp = nullptr;

// The server is typed with surrounding spaces, but the expected message names it without them, so
// the frame is expected to trim it. A single entry in Waits and zero OpenWaits show that one wait
// window opened and closed.
TEST_F(SmtpConfigFrmTest, TestButtonSendsTheTestMessageWithWhatTheFrameHolds) {
    Fill("Server", " 127.0.0.1 ");
    Fill("Port", std::to_string(smtp->Port()));
    Fill("UserName", "tester");
    frame.PasswordEdit()->setText("secret");
    Fill("AddressFrom", "robot@velmora.test");
    Fill("AddressTo", "ops@velmora.test");
    frame.TestButton()->click();
    EXPECT_TRUE(ui.Errors.empty()) << ui.Errors.at(0);
    EXPECT_EQ(ui.Waits, (std::vector<std::string>{"Sending test message"}));
    EXPECT_EQ(ui.OpenWaits, 0);
    const auto mails = scheduler_test::ReadMails(mailDir->Path().string());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Subject, "Test message from Velmora TimeWorks Import");
    EXPECT_NE(mails[0].Body.find("Velmora TimeWorks Import email test successful!"),
              std::string::npos);
    EXPECT_EQ(mails[0].Recipients, (std::vector<std::string>{"ops@velmora.test"}));
    const std::string server = "127.0.0.1:" + std::to_string(smtp->Port());
    EXPECT_EQ(ui.Messages,
              (std::vector<std::string>{"The test message was sent to ops@velmora.test "
                                        "through " +
                                        server + "."}));

    // A wrong password is shown to the operator, and the wait ends.
    frame.PasswordEdit()->setText("wrong");
    frame.TestButton()->click();
    // Exactly one error means the successful send before added none. The mail count stays at 1, so
    // the failed send delivered nothing.
    ASSERT_EQ(ui.Errors.size(), 1u);
    EXPECT_EQ(ui.Errors[0].rfind("The test message could not be sent through " + server + ": ", 0),
              0u)
        << ui.Errors[0];
    EXPECT_EQ(ui.OpenWaits, 0);
    EXPECT_EQ(scheduler_test::ReadMails(mailDir->Path().string()).size(), 1u);
}

// After SetConfig, the password edit holds as many characters as the stored password, and
// GetConfig still returns the stored one until the edit is retyped. A port of "abc" reads back as
// 25. AddressTo loses only its outer spaces, not those around the separator.
TEST_F(SmtpConfigFrmTest, ConfigIsTrimmedKeepsTheStoredPasswordAndReportsOnlyOperatorChanges) {
    gui_tasks_test::TChangeCounter<TOptionsBaseFrm> changes(&frame);
    TSmtpConfig stored;
    stored.Server = "mail.example";
    stored.Password = "s3cret";
    stored.Port = 587;
    stored.Use = true;
    frame.SetConfig(stored);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(frame.PasswordEdit()->text().size(), 6) << "masked, as long as the password";
    TSmtpConfig read = frame.GetConfig();
    EXPECT_EQ(read.Password, "s3cret");
    EXPECT_EQ(read.Port, 587);
    EXPECT_TRUE(read.Use);

    Fill("Port", "abc");
    Fill("AddressTo", "  a@b.test ; c@d.test  ");
    EXPECT_GT(changes.count(), 0);
    read = frame.GetConfig();
    EXPECT_EQ(read.Port, 25);
    EXPECT_EQ(read.AddressTo, "a@b.test ; c@d.test");
    frame.PasswordEdit()->setText("typed");
    EXPECT_EQ(frame.GetConfig().Password, "typed");
}

class ScheduleDlgTest : public ::testing::Test {
  protected:
    void SetUp() override { gui_tasks_test::App(); }
    // Thursday, 5 March 2026, 06:00.
    std::shared_ptr<TFixedClock> clock = std::make_shared<TFixedClock>(At(2026, 3, 5, 6, 0, 0));
};

// Each expression is expected to be recognised as its form and written back unchanged. The first
// run follows the clock's 06:00 start. Daily "30 6" runs half an hour later the same day, weekly
// days 1 and 5 first run the next day (day 5), and weekdays every 10 minutes from 8 start at 08:00
// the same day.
TEST_F(ScheduleDlgTest, SimpleFormsMakeCronExpressionsAndReadThemBack) {
    struct Case {
        const char* expression;
        TScheduleFrm::TMode mode;
        TDateTime firstRun;
    };
    const Case cases[] = {
        {"30 6 * * *", TScheduleFrm::smDaily, At(2026, 3, 5, 6, 30, 0)},
        {"0 5 * * 1,5", TScheduleFrm::smWeekly, At(2026, 3, 6, 5, 0, 0)},
        {"15 23 1,15 * *", TScheduleFrm::smMonthly, At(2026, 3, 15, 23, 15, 0)},
        {"0 9 24 12 *", TScheduleFrm::smOnce, At(2026, 12, 24, 9, 0, 0)},
        {"*/10 8-17 * * 1-5", TScheduleFrm::smCron, At(2026, 3, 5, 8, 0, 0)},
    };
    for (const auto& c : cases) {
        TScheduleFrm frame("Schedule", clock);
        frame.SetExpression(c.expression);
        EXPECT_EQ(frame.Mode(), c.mode) << c.expression;
        EXPECT_EQ(frame.Expression(), c.expression);
        EXPECT_TRUE(frame.CanClose());
        const auto runs = frame.NextRuns();
        ASSERT_EQ(runs.size(), size_t(TScheduleFrm::kPreviewCount)) << c.expression;
        EXPECT_EQ(runs[0], c.firstRun) << c.expression;
        EXPECT_EQ(frame.NextRunList()->count(), TScheduleFrm::kPreviewCount);
    }
}

// An empty expression opens the daily form. The weekly form can't close until a day is ticked.
// Days 2 and 4 at 07:45 give "45 7 * * 2,4", whose first run is the same day because the clock's
// day is 4 and its time 06:00.
TEST_F(ScheduleDlgTest, OperatorBuildsAWeeklyScheduleAndCannotSaveAnInvalidOne) {
    TScheduleFrm frame("Schedule", clock);
    frame.SetExpression("");
    EXPECT_EQ(frame.Mode(), TScheduleFrm::smDaily);
    frame.SetMode(TScheduleFrm::smWeekly);
    EXPECT_FALSE(frame.CanClose()) << "no day chosen";
    frame.WeekdayBox(2)->setChecked(true);
    frame.WeekdayBox(4)->setChecked(true);
    frame.TimeEdit()->setTime(QTime(7, 45));
    EXPECT_EQ(frame.Expression(), "45 7 * * 2,4");
    EXPECT_EQ(frame.NextRunList()->item(0)->text(), "Thursday 2026-03-05 07:45");

    frame.SetMode(TScheduleFrm::smCron);
    EXPECT_EQ(frame.CronEdit()->text(), "45 7 * * 2,4") << "expert form starts from the simple one";
    // A minute of 61 is invalid, so nothing runs and a problem is shown. "0 0 31 2 *" is valid,
    // but the 31st of February never comes, so it is reported as never running.
    frame.CronEdit()->setText("61 * * * *");
    EXPECT_FALSE(frame.CanClose());
    EXPECT_TRUE(frame.NextRuns().empty());
    EXPECT_FALSE(frame.ProblemLabel()->text().isEmpty());
    frame.CronEdit()->setText("0 0 31 2 *");
    EXPECT_TRUE(frame.NextRuns().empty());
    EXPECT_EQ(frame.ProblemLabel()->text(), "This schedule never runs.");
}

// The runner receives the TDialogHolder, which wraps the schedule frame. The first answer changes
// the frame but never accepts, so the expression passed in is left as it was. Only the accepted
// dialog writes the new expression back.
TEST_F(ScheduleDlgTest, EditScheduleChangesTheExpressionOnlyOnOk) {
    gui_tasks_test::TModalAnswers modals;
    std::string cron = "0 6 * * *";
    modals.Queue([](QDialog& dialog) {
        static_cast<TScheduleFrm*>(static_cast<TDialogHolder&>(dialog).Dialog())
            ->SetExpression("0 7 * * *");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(EditSchedule(nullptr, "Schedule", cron, clock));
    EXPECT_EQ(cron, "0 6 * * *");
    modals.Queue([](QDialog& dialog) {
        auto& holder = static_cast<TDialogHolder&>(dialog);
        static_cast<TScheduleFrm*>(holder.Dialog())->SetExpression("0 7 * * *");
        holder.accept();
        return holder.result();
    });
    EXPECT_TRUE(EditSchedule(nullptr, "Schedule", cron, clock));
    EXPECT_EQ(cron, "0 7 * * *");
    EXPECT_EQ(modals.unexpected, 0);
}

}  // namespace
