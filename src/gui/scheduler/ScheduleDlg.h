#pragma once

#include <QString>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "gui/app/Dialogs.h"

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTimeEdit;
class QLabel;

// The schedule of a task's crontab work item, as the operator builds it: once (on a date), daily,
// weekly on chosen days, monthly on chosen days of the month, each at a time, or a cron
// expression written by hand. It shows the next run times before the operator saves.
class TScheduleFrm : public TDialogBase {
    Q_OBJECT
  public:
    enum TMode { smOnce, smDaily, smWeekly, smMonthly, smCron };

    TScheduleFrm(const QString& caption, IClockPtr clock, QWidget* parent = nullptr);
    // Shows an expression: one of the simple forms when it is one, else the expert form.
    void SetExpression(const std::string& cron);
    // The expression the controls make; empty when they make none (no day chosen).
    std::string Expression() const;
    bool CanClose() const override;

    TMode Mode() const;
    void SetMode(TMode mode);
    QTimeEdit* TimeEdit() const { return time_; }
    QDateEdit* DateEdit() const { return date_; }
    QCheckBox* WeekdayBox(int weekday) const;  // 0 = Sunday .. 6 = Saturday
    QCheckBox* MonthDayBox(int day) const;     // 1 .. 31
    QLineEdit* CronEdit() const { return cron_; }
    // The next run times shown (empty when the expression is invalid or never fires).
    std::vector<TDateTime> NextRuns() const;
    QListWidget* NextRunList() const { return nextRuns_; }
    QLabel* ProblemLabel() const { return problem_; }

    static constexpr int kPreviewCount = 5;

  private:
    void Update();

    IClockPtr clock_;
    QButtonGroup* modes_;
    QStackedWidget* pages_;
    QTimeEdit* time_;
    QDateEdit* date_;
    std::vector<QCheckBox*> weekdays_;
    std::vector<QCheckBox*> monthDays_;
    QLineEdit* cron_;
    QListWidget* nextRuns_;
    QLabel* problem_;
    QLabel* expression_;
};

// Lets the operator edit a schedule over owner; true (and the new expression) on OK.
bool EditSchedule(QWidget* owner, const QString& caption, std::string& cron,
                  IClockPtr clock = SystemClock());
