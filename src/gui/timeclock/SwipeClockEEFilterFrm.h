#pragma once

#include <QStringList>
#include <QWidget>

#include "timeclock/EmployeesDocument.h"
#include "timeclock/import/TCImportOptions.h"

class QRadioButton;
class TMultipleChoiceFrm;

// The group "Employee filter": no filtering, by branch (location) or by department, with the
// codes chosen from the site's employees' locations or departments.
class TSwipeClockEEFilterFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TSwipeClockEEFilterFrm(QWidget* parent = nullptr);
    void SetBranchAndDepartmentCodes(const TXMLNewDataSet* employees);
    void SetEEFilter(const TSwipeClockEEFilter& filter);
    TSwipeClockEEFilter GetEEFilter() const;
    bool IsValid() const;
    void Clear();
    QRadioButton* KindButton(int kind) const { return kinds_[kind]; }
    TMultipleChoiceFrm* Chooser() const { return chooser_; }
    const QStringList& Branches() const { return branches_; }
    const QStringList& Departments() const { return departments_; }

  signals:
    void Changed();

  private:
    int CheckedKind() const;
    void RefreshChooser();
    void ReadChooser();

    QRadioButton* kinds_[3];
    TMultipleChoiceFrm* chooser_;
    QStringList branches_, departments_;
    TSwipeClockEEFilter filter_;
    int shownKind_ = 0;  // the kind whose codes the chooser shows
};

// "branch" -> "branches", "department" -> "departments", "city" -> "cities".
QString PluralOf(const QString& word);
