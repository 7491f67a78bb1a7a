#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/Logger.h"
#include "scheduler/ScheduledTask.h"
#include "scheduler/SystemSchedulerTasks.h"
#include "scheduler/TaskRunner.h"

class QAction;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class IUserInteraction;

// A column of a scheduler grid: the field, its width in characters and its title.
struct TSchedulerColumn {
    std::string Field;
    int Width = 10;
    QString Title;
};

// The rows of one of the scheduler's tables for a grid, read-only.
class TSchedulerRowsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using TCellText = std::function<QString(int row, const std::string& field)>;
    explicit TSchedulerRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetColumns(std::vector<TSchedulerColumn> columns);
    const std::vector<TSchedulerColumn>& Columns() const { return columns_; }
    // Shows rowCount rows whose cells come from text.
    void Reload(int rowCount, TCellText text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The cells of one row changed (the rows stay as they are).
    void RowChanged(int row);
    // The column of a field; -1 when it is not shown.
    int ColumnOf(const std::string& field) const;

  private:
    std::vector<TSchedulerColumn> columns_;
    int rows_ = 0;
    TCellText text_;
};

// The tasks grid's order and filter: by the column chosen (company code at first), ties by
// company code, then kind, then the order of the rows; only rows with a cell that holds the
// filter text, in any case.
class TTaskSortModel : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit TTaskSortModel(TSchedulerRowsModel* rows, QObject* parent = nullptr);

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    TSchedulerRowsModel* rows_;
};

// What the scheduler frame needs from its surroundings besides the logger and the adapter.
struct TSchedulerFrmEnvironment {
    TTaskStore Store{std::string()};  // DefaultSchedulerFrmEnvironment: the redirected folder
    // The system scheduler; called once by Configure.
    std::function<ISystemSchedulerPtr(const TTaskStore&)> MakeSystemScheduler =
        [](const TTaskStore& store) { return CreateDefaultSystemScheduler(store); };
    TSchedulerOptions Options;
    IClockPtr Clock = SystemClock();
    // Shell operations: open a file in its viewer, open a folder showing a file, compose a mail.
    std::function<void(const std::string& file)> OpenDoc;
    std::function<void(const std::string& file)> OpenInExplorer;
    std::function<void(const std::vector<std::string>& to, const std::string& subject,
                       const std::vector<std::string>& attachments)>
        MailTo;
    std::string SupportMailAddress;
    // Edits a schedule (the default is the schedule dialog over the frame).
    std::function<bool(std::string& cron)> EditSchedule;
    // Reads what task descriptions wait for (the sites' database types) for the companies
    // given; called on a thread of its own, so it must use nothing the window uses. Returns
    // how many were read. None: nothing is read in the background.
    std::function<int(const std::vector<TVelCompanyDef>& companies,
                      const std::atomic<bool>& cancel)>
        RefreshStale;
};
// Shell operations through xdg-open and xdg-email, the support address from the configuration.
TSchedulerFrmEnvironment DefaultSchedulerFrmEnvironment();

// "Scheduled tasks": the stored tasks and their runs, with every operation on them.
class TSchedulerFrm : public QWidget {
    Q_OBJECT
  public:
    // Shows the task's parameters for editing; true when they were changed and saved.
    using TEditParameters = std::function<bool(const IScheduledTaskPtr& task)>;
    using TCanEditParameters = std::function<void(bool& canEdit)>;

    explicit TSchedulerFrm(QWidget* parent = nullptr);
    ~TSchedulerFrm() override;

    // Creates the scheduler. When that fails the message is kept, every action stays disabled
    // and the exception passes on.
    void Configure(ICommonLoggerPtr logger, ITaskAdapterPtr adapter, TEditParameters editParams,
                   IUserInteraction* ui,
                   TSchedulerFrmEnvironment environment = DefaultSchedulerFrmEnvironment());
    void SetCanEditParameters(TCanEditParameters query) { canEdit_ = std::move(query); }
    // Adds a task just made and asks for its schedule.
    void AddTask(const IScheduledTaskPtr& task);

    // Re-evaluates every action's enable rule (also done on a timer and after every change).
    void UpdateActions();

    TScheduler* Scheduler() const { return scheduler_.get(); }
    QAction* Action(const QString& objectName) const;
    // The tasks grid shows the scheduler's rows sorted and filtered: its row numbers are not
    // the scheduler's (TaskRowOf maps them).
    QTableView* TasksGrid() const { return tasks_; }
    QLineEdit* TaskFilter() const { return taskFilter_; }
    // The scheduler's index of a grid row; -1 for none.
    int TaskRowOf(int gridRow) const;
    QTableView* ResultsGrid() const { return results_; }
    QTableView* AllResultsGrid() const { return allResults_; }
    QTabWidget* Pages() const { return pages_; }
    QTabWidget* DetailPages() const { return details_; }
    QPlainTextEdit* SummaryMemo() const { return summary_; }
    QLabel* DetailLabel(const char* field) const;
    const std::string& InitError() const { return initError_; }
    // Selects exactly these rows of the tasks grid, as the grid shows them (the first becomes
    // current).
    void SelectTasks(const std::vector<int>& rows);

  private:
    QAction* MakeAction(const QString& name, const QString& caption);
    QPushButton* MakeButton(QWidget* parent, QAction* action);
    // The buttons on one run: its log, its debug log by mail, its folder. The actions of the
    // all-results page carry the suffix "2".
    void AddRunButtons(QBoxLayout* layout, QWidget* page, const QString& suffix);
    void Reload();
    void ShowCurrentTask();
    // Makes the scheduler's current task the grid's current row, without rebuilding.
    void SelectCurrentTaskRow();
    void ShowResults();
    void RunUserAction(const std::string& blockName, const std::function<void()>& work);
    void ShowError(std::exception_ptr error);

    bool SchedulerExists() const { return scheduler_ != nullptr; }
    bool SingleTaskRule() const;
    bool TaskRule() const;
    bool ResultsRule() const;
    bool AllResultsRule() const;
    std::vector<int> SelectedTaskRows() const;

    void RefreshExecute();
    void ScheduleExecute();
    void RunNowExecute();
    void DeleteExecute();
    void RemoveOrphansExecute();
    void StartStaleRefresh();
    void ShowOrphans();
    void ForSelected(bool enable);
    void ForAll(bool enable);
    void EnableTaskRows(const std::vector<int>& rows, bool enable);
    void EditParamsExecute();
    void GotoTaskExecute();
    // The run of the current row of the results (all: the all-results) table.
    TScheduledTaskFiles CurrentRunFiles(bool all) const;
    void ShowUserLog(bool all);
    void SendDebugLog(bool all);
    void OpenFolderWithDebugLog(bool all);

    ICommonLoggerPtr logger_;
    TEditParameters editParams_;
    TCanEditParameters canEdit_;
    IUserInteraction* ui_ = nullptr;
    TSchedulerFrmEnvironment env_;
    std::unique_ptr<TScheduler> scheduler_;
    // The background read of stale descriptions: cancelled when the frame goes.
    std::shared_ptr<std::atomic<bool>> staleCancel_;
    bool staleRunning_ = false;
    std::string initError_;
    std::vector<TSchedulerResultRow> resultRows_, allResultRows_;
    bool reloading_ = false;

    QTabWidget* pages_;
    QTabWidget* details_;
    QTableView* tasks_;
    QTableView* results_;
    QTableView* allResults_;
    TSchedulerRowsModel* tasksModel_;
    TTaskSortModel* tasksView_;
    QLineEdit* taskFilter_;
    TSchedulerRowsModel* resultsModel_;
    TSchedulerRowsModel* allResultsModel_;
    QPlainTextEdit* summary_;
};
