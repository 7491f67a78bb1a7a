#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QObject>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/app/MainFm.h"
#include "support/ScriptedInteraction.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"
#include "timeclock/SwipeClockConnectionParam.h"

namespace gui_test {

// Log view services that touch nothing on the desktop.
class TQuietShell : public ILogViewShell {
  public:
    std::optional<std::string> AskSaveFileName(const std::string&) override { return {}; }
    void OpenFile(const std::string& fileName) override { Opened.push_back(fileName); }
    void ShowInFolder(const std::string& fileName) override { Opened.push_back(fileName); }
    std::vector<std::string> Opened;
};

// The payroll and time clock simulators, shared by the tests of a suite.
struct TSimulators {
    testing_support::SimulatorProcess Payroll{"payroll_server.py"};
    testing_support::SimulatorProcess TimeClock{"timeclock_server.py"};
};

// A settings tree of its own (XDG_CONFIG_HOME in a temporary folder), the simulators' endpoints
// and a scripted operator.
class TWindowEnvironment {
  public:
    explicit TWindowEnvironment(const TSimulators& sims);
    ~TWindowEnvironment();
    TMainFmEnvironment Make() const;
    IqzSettingsPtr Settings() const;

    testing_support::TempDir Temp;
    std::shared_ptr<testing_support::TScriptedInteraction> Operator =
        std::make_shared<testing_support::TScriptedInteraction>();
    std::shared_ptr<TQuietShell> Shell = std::make_shared<TQuietShell>();

  private:
    const TSimulators& sims_;
    std::string oldXdg_;
    bool hadXdg_ = false;
};

// A suite of main window tests: the simulators start once for the suite and are reset before
// each test, which gets a settings tree of its own.
class TWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sims = new TSimulators(); }
    static void TearDownTestSuite() {
        delete sims;
        sims = nullptr;
    }
    void SetUp() override {
        sims->Payroll.Reset();
        sims->TimeClock.Reset();
        env = std::make_unique<TWindowEnvironment>(*sims);
    }
    void TearDown() override { env.reset(); }

    static TSimulators* sims;
    std::unique_ptr<TWindowEnvironment> env;
};

// The bureau's login and the Northwind time clock site.
TVelAPIConnectionParam BureauLogin(const TSimulators& sims);
TSwipeClockConnectionParam NorthwindSite();
extern const TVelCompanyDef kNorthwindStaffing;   // NW01, classic site NW01
extern const TVelCompanyDef kNorthwindLogistics;  // NW02

void ProcessEvents();
// Processes events until `done` holds (or a generous limit passes, for a failing test).
void ProcessEventsUntil(const std::function<bool()>& done);
// Chooses an entry of a client or company list as the operator does (the first whose text
// contains `text`); false when there is none.
bool ChooseInList(QComboBox* list, const std::string& text);
// The texts of the log view's "Message" column.
std::vector<std::string> LoggedMessages(TMainFm& window);
bool Contains(const std::vector<std::string>& texts, const std::string& part);

// The counts the wait window painted ("text: n of m"), in order, for the life of the recorder.
class TWaitCountRecorder : public QObject {
  public:
    explicit TWaitCountRecorder(TMainFm& window);
    ~TWaitCountRecorder() override;
    struct TCount {
        int Position, Total;
    };
    // The counts painted for a text, each change once.
    std::vector<TCount> Counts(const std::string& text) const;
    // Empty when the text was counted from 0 to its total (more than 0) without going back or
    // changing the total; else what went wrong, with the counts painted.
    std::string CountProblem(const std::string& text) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TMainFm& window_;
    std::vector<std::string> lines_;  // every painted line, consecutive repeats dropped
};

}  // namespace gui_test
