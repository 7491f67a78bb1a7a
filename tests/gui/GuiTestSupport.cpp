/*
 * Shared helpers for main-window GUI tests. TWindowEnvironment redirects the settings tree to a
 * temporary folder and builds the main window's environment from the running simulators. Free
 * functions pump the Qt event loop, pick combo box entries as the operator does, and read and
 * search the log view's texts. TWaitCountRecorder watches every paint of the wait window through
 * an application-wide event filter and keeps its distinct lines. It later parses "text: n of m"
 * counts from them to judge whether progress ran from 0 to its total without going back.
 */
#include "GuiTestSupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QTreeWidget>
#include <QWidget>
#include <cstdio>
#include <filesystem>

#include "common/Redirection.h"
#include "common/SettingsRegistry.h"
#include "gui/app/WaitIndicators.h"
#include "gui/log/LoggerViewFrames.h"
#include "support/TimeClockSimEndpoints.h"

namespace gui_test {

// Set by SetUpTestSuite and null outside a running suite.
TSimulators* TWindowTest::sims = nullptr;

// Both companies share their first, fifth and sixth values and differ in company number, code and
// name.
const TVelCompanyDef kNorthwindStaffing{
    1, 11, "NW01", "Northwind Staffing", "C100", "Northwind Services"};
const TVelCompanyDef kNorthwindLogistics{
    1, 12, "NW02", "Northwind Logistics", "C100", "Northwind Services"};

// Remembers whether XDG_CONFIG_HOME was set, even to an empty value, so the destructor can restore
// exactly that state. Temp is constructed before this body runs, so its path already exists.
TWindowEnvironment::TWindowEnvironment(const TSimulators& sims) : sims_(sims) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        hadXdg_ = true;
        oldXdg_ = old;
    }
    setenv("XDG_CONFIG_HOME", (Temp.Path() / "config").string().c_str(), 1);
    // The program's own redirection file, beside it in the build folder.
    setenv("VELMORA_REDIRECTION_FILE",
           (testing_support::BuildDir() / "velmora-tw-import.red").string().c_str(), 1);
}

TWindowEnvironment::~TWindowEnvironment() {
    if (hadXdg_)
        setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// The operator and shell are shared pointers, so the test keeps handles to them and can see what
// the window asked and opened. The query directory ends in a separator.
TMainFmEnvironment TWindowEnvironment::Make() const {
    TMainFmEnvironment env;
    env.Payroll.CertificateFile = sims_.Payroll.CaFile();
    env.Payroll.QueryDirectory = (testing_support::SourceDir() / "data" / "queries").string() + "/";
    env.Payroll.ConnectTimeoutMs = 10000;
    env.TimeClock = testing_support::TimeClockSimEndpoints(sims_.TimeClock.BaseUrl(),
                                                           sims_.TimeClock.CaFile(), 30000);
    env.UserLogFile = Temp.File("user.log");
    env.LogOptions.ArchivePassword = "gui-test";
    env.LogOptions.SupportMailAddress = "support@velmora.test";
    env.LogOptions.ExecutableName = "velmora-tw-import";
    env.LogOptions.ApplicationTitle = "Velmora TimeWorks&Plus Import";
    env.LogShell = Shell;
    env.Redirection = Redirection();
    env.Interaction = Operator;
    return env;
}

// Uses the same AppSettings() as the program, read after the constructor has redirected
// XDG_CONFIG_HOME.
IqzSettingsPtr TWindowEnvironment::Settings() const {
    return AppSettings();
}

// Password saving is on, so the window is expected to store the password it logs in with.
TVelAPIConnectionParam BureauLogin(const TSimulators& sims) {
    TVelAPIConnectionParam param;
    param.APIServerAddress = sims.Payroll.Host();
    param.APIServerPort = sims.Payroll.Port();
    param.Username = "operator";
    param.Password = "Payr0ll!";
    param.SavePassword = true;
    return param;
}

TSwipeClockConnectionParam NorthwindSite() {
    return {"northwind.api", "Northwind-Secret-11", "NW01", true};
}

// Three passes also let events posted by handlers of earlier events run; a single pass would leave
// those queued.
void ProcessEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Polls done between event batches of at most 20 ms each. After 30 s it returns with done still
// false, so the caller's assertion fails instead of hanging.
void ProcessEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Matches the first entry whose text contains the given text, not one equal to it. activated is
// emitted by hand because setCurrentIndex emits only currentIndexChanged, and a window listening
// to activated would otherwise miss the choice.
bool ChooseInList(QComboBox* list, const std::string& text) {
    int index = -1;
    for (int i = 0; i < list->count() && index < 0; ++i)
        if (list->itemText(i).contains(QString::fromStdString(text))) index = i;
    if (index < 0) return false;
    list->setCurrentIndex(index);
    emit list->activated(index);
    ProcessEvents();
    return true;
}

// Reads only top-level items, and column 2 of each.
std::vector<std::string> LoggedMessages(TMainFm& window) {
    std::vector<std::string> texts;
    QTreeWidget* list = window.LogView()->List();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.push_back(list->topLevelItem(i)->text(2).toStdString());
    return texts;
}

// An empty part matches any text, so it is true for every non-empty list.
bool Contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const auto& text : texts)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

// A filter on the application sees every object's events, including paints of the wait window's
// child widgets. The destructor removes it so no event reaches a deleted recorder.
TWaitCountRecorder::TWaitCountRecorder(TMainFm& window) : window_(window) {
    qApp->installEventFilter(this);
}

TWaitCountRecorder::~TWaitCountRecorder() {
    qApp->removeEventFilter(this);
}

// Always returns false, so each paint still happens. A repaint of the same last line is not stored
// twice, but the same line returns after a different one.
bool TWaitCountRecorder::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* wait = window_.LargeWait()->Window();
    if (event->type() == QEvent::Paint && widget && wait && widget->window() == wait)
        for (const std::string& line : window_.LargeWait()->Texts())
            if (lines_.empty() || lines_.back() != line) lines_.push_back(line);
    return false;
}

// The prefix is matched with rfind at position 0, a starts-with test, and sscanf must fill both
// numbers. For text Loading, lines "Loading: 0 of 3", "Loading: 1 of 3", "Loading: 1 of 3" give
// 0/3 and 1/3.
std::vector<TWaitCountRecorder::TCount> TWaitCountRecorder::Counts(const std::string& text) const {
    std::vector<TCount> counts;
    const std::string prefix = text + ": ";
    for (const std::string& line : lines_) {
        TCount count{};
        if (line.rfind(prefix, 0) != 0 || std::sscanf(line.c_str() + prefix.size(), "%d of %d",
                                                      &count.Position, &count.Total) != 2)
            continue;
        if (counts.empty() || counts.back().Position != count.Position ||
            counts.back().Total != count.Total)
            counts.push_back(count);
    }
    return counts;
}

// Counts 0/3, 1/3, 3/3 give an empty result. Counts 0/3, 2/3, 1/3 go back and give "\"Loading\"
// painted 0/3 2/3 1/3". A total of 0, a first position other than 0, a last position short of the
// total, or a changed total also fails.
std::string TWaitCountRecorder::CountProblem(const std::string& text) const {
    const std::vector<TCount> counts = Counts(text);
    std::string painted;
    for (const TCount& count : counts)
        painted += " " + std::to_string(count.Position) + "/" + std::to_string(count.Total);
    if (counts.empty()) return "\"" + text + "\" was never counted";
    const int total = counts.front().Total;
    bool sound = total > 0 && counts.front().Position == 0 && counts.back().Position == total;
    for (size_t i = 1; i < counts.size(); ++i)
        sound = sound && counts[i].Total == total && counts[i].Position >= counts[i - 1].Position;
    return sound ? "" : "\"" + text + "\" painted" + painted;
}

}  // namespace gui_test
