/*
 * TScheduleFrm edits a five-field crontab string (minute hour day-of-month month day-of-week) in
 * one of five modes that share a start time. SetExpression reads a string into the simplest mode
 * that can rebuild it, otherwise the raw cron mode. Expression builds the string from the current
 * mode's widgets. Every widget change calls Update, which shows the string, any problem, and up to
 * kPreviewCount next runs counted from the injected clock. EditSchedule shows the form modally and
 * writes the string back only when it is accepted.
 */
#include "gui/scheduler/ScheduleDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "common/TextUtils.h"
#include "gui/export/ModalRunner.h"
#include "scheduler/CronExpression.h"

namespace {

// Indexed by the cron day-of-week number, with 0 for Sunday.
const char* const kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// A list of plain numbers within [low, high] ("1,3,5"); false for anything else.
bool ParseNumberList(const std::string& text, int low, int high, std::vector<int>& numbers) {
    // For example, "1,3,5" within [0, 59] gives {1, 3, 5}. "*", "1-5", an out-of-range value or an
    // empty result fails.
    numbers.clear();
    for (const auto& part : SplitString(text, ',')) {
        int64_t value = 0;
        if (!TryStrToInt64(part, value) || value < low || value > high) return false;
        numbers.push_back(static_cast<int>(value));
    }
    return !numbers.empty();
}

std::string JoinNumbers(const std::vector<int>& numbers) {
    std::vector<std::string> parts;
    for (int n : numbers) parts.push_back(std::to_string(n));
    return JoinStrings(parts, ",");
}

// Formats a run as the weekday name followed by "YYYY-MM-DD HH:MM"; % 7 keeps the index among the
// seven names.
QString RunText(TDateTime value) {
    const TDateParts p = DecodeDateTime(value);
    return QString::fromStdString(Format("%s %04d-%02d-%02d %02d:%02d",
                                         kWeekdayNames[DayOfWeekMondayFirst(value) % 7], p.Year,
                                         p.Month, p.Day, p.Hour, p.Minute));
}

}  // namespace

TScheduleFrm::TScheduleFrm(const QString& caption, IClockPtr clock, QWidget* parent)
    : TDialogBase(parent), clock_(std::move(clock)) {
    setObjectName("ScheduleFrm");
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGroupBox("Schedule task", this);
    auto* topLayout = new QHBoxLayout(top);
    modes_ = new QButtonGroup(this);
    const char* modeNames[] = {"&Once", "&Daily", "&Weekly", "&Monthly", "&Cron expression"};
    // Button id i is the TMode value, and the pages are added below in the same order, so one mode
    // value selects both the button and its page.
    for (int i = 0; i <= smCron; ++i) {
        auto* button = new QRadioButton(modeNames[i], top);
        button->setObjectName(QString("Mode%1").arg(i));
        modes_->addButton(button, i);
        topLayout->addWidget(button);
    }
    topLayout->addStretch(1);
    layout->addWidget(top);

    auto* timeRow = new QHBoxLayout();
    auto* timeLabel = new QLabel("Start time:", this);
    time_ = new QTimeEdit(QTime(8, 0), this);
    time_->setObjectName("StartTime");
    time_->setDisplayFormat("HH:mm");
    timeLabel->setBuddy(time_);
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(time_);
    timeRow->addStretch(1);
    layout->addLayout(timeRow);

    pages_ = new QStackedWidget(this);
    // Once
    auto* once = new QWidget(pages_);
    auto* onceLayout = new QFormLayout(once);
    date_ = new QDateEdit(once);
    date_->setObjectName("RunDate");
    date_->setCalendarPopup(true);
    date_->setDisplayFormat("yyyy-MM-dd");
    {
        // The Once date starts on the clock's current day.
        const TDateParts now = DecodeDateTime(clock_->Now());
        date_->setDate(QDate(now.Year, now.Month, now.Day));
    }
    onceLayout->addRow("Run on:", date_);
    onceLayout->addRow(new QLabel(
        "The crontab has no single runs: the task runs on this day and month every year\n"
        "until the schedule is changed.",
        once));
    pages_->addWidget(once);
    // Daily
    auto* daily = new QWidget(pages_);
    auto* dailyLayout = new QVBoxLayout(daily);
    dailyLayout->addWidget(new QLabel("The task runs every day at the start time.", daily));
    dailyLayout->addStretch(1);
    pages_->addWidget(daily);
    // Weekly
    auto* weekly = new QWidget(pages_);
    auto* weeklyLayout = new QGridLayout(weekly);
    for (int i = 0; i < 7; ++i) {
        // Shown Monday first: i = 0 gives day 1 (Monday) and i = 6 gives day 0 (Sunday). Four to a
        // row, Monday–Thursday on the first row and Friday–Sunday on the second.
        const int day = (i + 1) % 7;  // Monday first
        auto* box = new QCheckBox(kWeekdayNames[day], weekly);
        box->setObjectName(QString("Weekday%1").arg(day));
        weeklyLayout->addWidget(box, i / 4, i % 4);
    }
    // weekdays_ is then filled by cron weekday number through the object names, whatever the
    // display order.
    weekdays_.resize(7);
    for (int day = 0; day < 7; ++day)
        weekdays_[day] = weekly->findChild<QCheckBox*>(QString("Weekday%1").arg(day));
    pages_->addWidget(weekly);
    // Monthly
    auto* monthly = new QWidget(pages_);
    auto* monthlyLayout = new QGridLayout(monthly);
    monthlyLayout->setSpacing(2);
    // Index = day of month, so slot 0 stays null. Eight to a row: days 1–8, 9–16, 17–24, 25–31.
    monthDays_.resize(32, nullptr);
    for (int day = 1; day <= 31; ++day) {
        auto* box = new QCheckBox(QString::number(day), monthly);
        box->setObjectName(QString("MonthDay%1").arg(day));
        monthlyLayout->addWidget(box, (day - 1) / 8, (day - 1) % 8);
        monthDays_[day] = box;
    }
    pages_->addWidget(monthly);
    // Cron expression
    auto* expert = new QWidget(pages_);
    auto* expertLayout = new QFormLayout(expert);
    cron_ = new QLineEdit(expert);
    cron_->setObjectName("CronExpression");
    cron_->setPlaceholderText("minute hour day-of-month month day-of-week");
    expertLayout->addRow("Expression:", cron_);
    expertLayout->addRow(new QLabel("For example \"30 6 * * 1-5\": 6:30 on working days.", expert));
    pages_->addWidget(expert);
    layout->addWidget(pages_);

    expression_ = new QLabel(this);
    expression_->setObjectName("Expression");
    layout->addWidget(expression_);
    auto* next = new QGroupBox("Next run times", this);
    auto* nextLayout = new QVBoxLayout(next);
    nextRuns_ = new QListWidget(next);
    nextRuns_->setObjectName("NextRuns");
    nextRuns_->setMaximumHeight(110);
    nextLayout->addWidget(nextRuns_);
    problem_ = new QLabel(next);
    problem_->setObjectName("Problem");
    problem_->setWordWrap(true);
    problem_->setStyleSheet("color: #a00000");
    nextLayout->addWidget(problem_);
    layout->addWidget(next);

    // Daily is the default mode. SetMode is not called here, so the start time stays enabled.
    modes_->button(smDaily)->setChecked(true);
    pages_->setCurrentIndex(smDaily);
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { SetMode(TMode(id)); });
    connect(time_, &QTimeEdit::timeChanged, this, &TScheduleFrm::Update);
    connect(date_, &QDateEdit::dateChanged, this, &TScheduleFrm::Update);
    for (QCheckBox* box : weekdays_) connect(box, &QCheckBox::toggled, this, &TScheduleFrm::Update);
    for (int day = 1; day <= 31; ++day)
        connect(monthDays_[day], &QCheckBox::toggled, this, &TScheduleFrm::Update);
    connect(cron_, &QLineEdit::textChanged, this, &TScheduleFrm::Update);
    setMinimumWidth(520);
    Update();
}

// at() throws std::out_of_range outside 0–6 and 0–31; MonthDayBox(0) returns null.
QCheckBox* TScheduleFrm::WeekdayBox(int weekday) const {
    return weekdays_.at(weekday);
}
QCheckBox* TScheduleFrm::MonthDayBox(int day) const {
    return monthDays_.at(day);
}

TScheduleFrm::TMode TScheduleFrm::Mode() const {
    return TMode(modes_->checkedId());
}

// Expression runs before the Cron button is checked, so it still builds the string from the
// previous mode. A cron field that already has text is left alone.
void TScheduleFrm::SetMode(TMode mode) {
    if (mode == smCron && Trim(cron_->text().toStdString()).empty()) {
        // Start the expert form from what the simple form made.
        const std::string current = Expression();
        cron_->setText(QString::fromStdString(current));
    }
    modes_->button(mode)->setChecked(true);
    pages_->setCurrentIndex(mode);
    // The start time is disabled in Cron mode because the expression carries its own minute and
    // hour.
    time_->setEnabled(mode != smCron);
    Update();
}

// Empty fields are dropped, so repeated spaces are allowed. A simple mode is tried only for
// exactly five fields with a single minute and a single hour. "30 6 * * *" becomes Daily at 06:30;
// "0 8 * * 1,5" Weekly on Monday and Friday; "0 8 1,15 * *" Monthly; "0 8 25 12 *" Once on 25
// December. "30 6 * * 1-5" stays Cron because a range is not a plain list.
void TScheduleFrm::SetExpression(const std::string& text) {
    const auto fields = SplitString(Trim(text), ' ');
    std::vector<std::string> parts;
    for (const auto& field : fields)
        if (!field.empty()) parts.push_back(field);
    std::vector<int> minute, hour, days, months, weekdays;
    const bool timed = parts.size() == 5 && ParseNumberList(parts[0], 0, 59, minute) &&
                       minute.size() == 1 && ParseNumberList(parts[1], 0, 23, hour) &&
                       hour.size() == 1;
    TMode mode = smCron;
    if (timed) {
        // The time is set even if the string ends in Cron mode, where the field is then disabled.
        time_->setTime(QTime(hour[0], minute[0]));
        if (parts[2] == "*" && parts[3] == "*" && parts[4] == "*") {
            mode = smDaily;
        } else if (parts[2] == "*" && parts[3] == "*" &&
                   ParseNumberList(parts[4], 0, 7, weekdays)) {
            for (QCheckBox* box : weekdays_) box->setChecked(false);
            // % 7 turns 7, the other cron number for Sunday, into 0.
            for (int day : weekdays) weekdays_[day % 7]->setChecked(true);
            mode = smWeekly;
        } else if (parts[3] == "*" && parts[4] == "*" && ParseNumberList(parts[2], 1, 31, days)) {
            for (int day = 1; day <= 31; ++day) monthDays_[day]->setChecked(false);
            for (int day : days) monthDays_[day]->setChecked(true);
            mode = smMonthly;
        } else if (parts[4] == "*" && ParseNumberList(parts[2], 1, 31, days) && days.size() == 1 &&
                   ParseNumberList(parts[3], 1, 12, months) && months.size() == 1) {
            // The year comes from the date edit. A day the month lacks, such as 31 in month 2,
            // fails isValid and the string stays in Cron mode.
            QDate date(date_->date().year(), months[0], days[0]);
            if (date.isValid()) {
                date_->setDate(date);
                mode = smOnce;
            }
        }
    }
    // The cron field always holds the given text, so switching to Cron later shows it unchanged.
    // An empty string means Daily at the current start time.
    cron_->setText(QString::fromStdString(Trim(text)));
    if (Trim(text).empty()) mode = smDaily;
    SetMode(mode);
}

// Cron puts the minute before the hour: 08:30 gives "30 8". Once on 25 December at 08:00 gives "0
// 8 25 12 *", and Weekly on Monday and Friday gives "0 8 * * 1,5".
std::string TScheduleFrm::Expression() const {
    const QTime time = time_->time();
    const std::string at = Format("%d %d", time.minute(), time.hour());
    switch (Mode()) {
        case smOnce:
            return Format("%s %d %d *", at, date_->date().day(), date_->date().month());
        case smDaily:
            return at + " * * *";
        case smWeekly: {
            std::vector<int> days;
            for (int day = 0; day < 7; ++day)
                if (weekdays_[day]->isChecked()) days.push_back(day);
            // With no day checked the result is empty, which Update reports as "Choose at least
            // one day" and CanClose refuses.
            return days.empty() ? std::string() : at + " * * " + JoinNumbers(days);
        }
        case smMonthly: {
            std::vector<int> days;
            for (int day = 1; day <= 31; ++day)
                if (monthDays_[day]->isChecked()) days.push_back(day);
            return days.empty() ? std::string() : Format("%s %s * *", at, JoinNumbers(days));
        }
        case smCron:
            return Trim(cron_->text().toStdString());
    }
    // Reached only when checkedId is not a mode, such as -1 when no button is checked.
    return {};
}

// Each search starts at the run found before it, for at most kPreviewCount runs, and stops early
// when NextAfter finds none. An empty or invalid expression gives no runs.
std::vector<TDateTime> TScheduleFrm::NextRuns() const {
    std::vector<TDateTime> runs;
    const std::string text = Expression();
    if (text.empty() || !TCronExpression::IsValid(text)) return runs;
    const TCronExpression cron = TCronExpression::Parse(text);
    TDateTime from = clock_->Now();
    for (int i = 0; i < kPreviewCount; ++i) {
        const auto next = cron.NextAfter(from);
        if (!next) break;
        runs.push_back(*next);
        from = *next;
    }
    return runs;
}

// Uses the same test as the preview, so the form cannot close on an empty or invalid expression.
bool TScheduleFrm::CanClose() const {
    const std::string text = Expression();
    return !text.empty() && TCronExpression::IsValid(text);
}

// A parse error becomes the shown problem. "This schedule never runs" appears only when no other
// problem was found and the preview is empty. StateChanged follows every recompute.
void TScheduleFrm::Update() {
    const std::string text = Expression();
    expression_->setText(QString::fromStdString("Crontab schedule: " + text));
    nextRuns_->clear();
    problem_->clear();
    if (text.empty()) {
        problem_->setText("Choose at least one day.");
    } else {
        try {
            const TCronExpression cron = TCronExpression::Parse(text);
            if (cron.AtReboot()) problem_->setText("The task runs when the computer starts.");
        } catch (const std::exception& error) {
            problem_->setText(QString::fromStdString(error.what()));
        }
        for (TDateTime run : NextRuns()) nextRuns_->addItem(RunText(run));
        if (problem_->text().isEmpty() && nextRuns_->count() == 0)
            problem_->setText("This schedule never runs.");
    }
    emit StateChanged();
}

// The unique_ptr owns the form. The cron string changes only on Accepted. setParent(nullptr)
// detaches the form from any parent the holder gave it, so the unique_ptr alone deletes it.
bool EditSchedule(QWidget* owner, const QString& caption, std::string& cron, IClockPtr clock) {
    auto* frame = new TScheduleFrm(caption, std::move(clock));
    std::unique_ptr<TScheduleFrm> owned(frame);
    frame->SetExpression(cron);
    TDialogHolder holder(frame, owner, false);
    const bool ok = RunModal(holder) == QDialog::Accepted;
    if (ok) cron = frame->Expression();
    frame->setParent(nullptr);
    return ok;
}
