/*
 * Shows the scheduled tasks in a filterable, sortable grid, with the current task's details and
 * run results below it and every task's runs on a second page. The work itself is done by a
 * TScheduler, which holds the task rows, the current task index and the current result folder.
 * Each grid uses a TSchedulerRowsModel that keeps only a row count and a callback that produces
 * cell text by field name; the task grid goes through a TTaskSortModel proxy, so grid rows are
 * mapped back to scheduler rows with TaskRowOf. Configure must run before the frame is used, since
 * it builds the scheduler, the columns and the environment. Button actions run through
 * RunUserAction, which logs them and shows their errors, while a 300 ms timer keeps the enable
 * rules current. A worker thread refreshes stale database types and posts its result back to the
 * GUI thread.
 */
#include "gui/scheduler/SchedulerFrm.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>
#include <thread>
#include <utility>

#include "common/AppConfig.h"
#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"
#include "gui/app/GuiInteraction.h"
#include "gui/scheduler/ScheduleDlg.h"
#include "log/MailTo.h"
#include "log/SendMailLogger.h"
#include "scheduler/SwipeClockTaskAdapter.h"

namespace {

// A zero value means "no time" and gives an empty cell. Any other value becomes a four-digit year,
// then month, day, hour, minute and second, each zero-padded to two digits.
QString DateTimeText(TDateTime value) {
    if (value.IsZero()) return {};
    const TDateParts p = DecodeDateTime(value);
    return QString::fromStdString(Format("%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day,
                                         p.Hour, p.Minute, p.Second));
}

QString Text(const std::string& value) {
    return QString::fromStdString(value);
}

// Maps a column's field name to the text of one task row. An unknown field gives an empty cell, so
// a column list may name fields this function does not know.
QString TaskCell(const TSchedulerTaskRow& row, const std::string& field) {
    if (field == "GUID") return Text(row.GUID);
    if (field == "NAME") return Text(row.NAME);
    if (field == "CUSTOM_COMPANY_NUMBER") return Text(row.CUSTOM_COMPANY_NUMBER);
    if (field == "COMPANY_NAME") return Text(row.COMPANY_NAME);
    if (field == "CUSTOM_CLIENT_NUMBER") return Text(row.CUSTOM_CLIENT_NUMBER);
    if (field == "CLIENT_NAME") return Text(row.CLIENT_NAME);
    if (field == "SUMMARY") return Text(row.SUMMARY);
    if (field == "LAST_RUN_TIME") return DateTimeText(row.LAST_RUN_TIME);
    if (field == "LAST_RUN_STATUS") return Text(row.LAST_RUN_STATUS);
    // ENABLED is optional: unset gives an empty cell rather than "No"; set gives "Yes" or "No".
    if (field == "ENABLED") return row.ENABLED ? (*row.ENABLED ? "Yes" : "No") : QString();
    // An empty expression shows the schedule state in its place, except for "Missed", which
    // appears only in the next run column. An empty expression in the "Missed" state therefore
    // gives an empty cell here.
    if (field == "SCHEDULE")
        return Text(row.SCHEDULE.empty() && row.SCHEDULE_STATE != "Missed" ? row.SCHEDULE_STATE
                                                                           : row.SCHEDULE);
    // In the "Missed" state the cell reads "Missed" when there is no next time, and "Missed; next
    // " followed by the time when there is one.
    if (field == "NEXT_RUN_TIME") {
        if (row.SCHEDULE_STATE != "Missed") return DateTimeText(row.NEXT_RUN_TIME);
        QString next = DateTimeText(row.NEXT_RUN_TIME);
        return next.isEmpty() ? QString("Missed") : "Missed; next " + next;
    }
    return {};
}

// The same field-name dispatch as TaskCell, for one run result. Unknown fields give empty text.
QString ResultCell(const TSchedulerResultRow& row, const std::string& field) {
    if (field == "GUID") return Text(row.GUID);
    if (field == "FOLDER") return Text(row.FOLDER);
    if (field == "WHEN") return DateTimeText(row.WHEN);
    if (field == "STATUS") return Text(row.STATUS);
    if (field == "MESSAGE") return Text(row.MESSAGE);
    if (field == "NAME") return Text(row.NAME);
    if (field == "CUSTOM_COMPANY_NUMBER") return Text(row.CUSTOM_COMPANY_NUMBER);
    if (field == "COMPANY_NAME") return Text(row.COMPANY_NAME);
    if (field == "CUSTOM_CLIENT_NUMBER") return Text(row.CUSTOM_CLIENT_NUMBER);
    if (field == "CLIENT_NAME") return Text(row.CLIENT_NAME);
    return {};
}

// Builds a read-only grid that selects whole rows. multiSelect chooses extended (Ctrl/Shift)
// selection over single selection. The object name lets the grid be found by findChild.
QTableView* MakeGrid(QWidget* parent, const char* name, bool multiSelect) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(true);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Gives each column its wanted width when the grid is wide enough; when it is not, every column
// is narrowed towards the width of its title alike, so that all titles stay readable without
// scrolling sideways. The last column takes what is left. Fitted again whenever the grid's
// width changes.
class TColumnFitter : public QObject {
  public:
    // Parented to the grid, so it is deleted with it. For each column, least is the title's width
    // in bold plus both header margins plus 8. wanted is at least that, or Width characters (never
    // fewer than 4) at the average character width plus 8. For example, with Width 1 a column asks
    // for 4 characters, unless its title is wider.
    TColumnFitter(QTableView* grid, const std::vector<TSchedulerColumn>& columns)
        : QObject(grid), grid_(grid) {
        const int charWidth = grid->fontMetrics().averageCharWidth();
        QFont bold = grid->horizontalHeader()->font();
        bold.setBold(true);  // a selected row's titles are drawn bold
        const QFontMetrics titles(bold);
        // Doubled because the header margin applies on both sides of the title.
        const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
        for (const TSchedulerColumn& column : columns) {
            const int title = titles.horizontalAdvance(column.Title) + margin + 8;
            least_.push_back(title);
            wanted_.push_back(std::max(title, std::max(4, column.Width) * charWidth + 8));
        }
        // The viewport's width, not the grid's, is the space the columns can actually use, so its
        // resizes are the ones watched.
        grid->viewport()->installEventFilter(this);
        Fit();
    }

  protected:
    // Returns false so the resize still reaches the viewport after the columns are refitted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) Fit();
        return false;
    }

  private:
    // If the wanted widths fit, each column gets its wanted width. If even the titles do not fit,
    // each column gets its title width and the grid scrolls. Otherwise each column gets its title
    // width plus the same share of its slack. Example: least 50 and 50, wanted 150 and 250,
    // available 250. The share is (250-100)/(400-100), one half, so the widths are 100 and 150.
    void Fit() {
        const int available = grid_->viewport()->width();
        // The sums are long so that the slack-times-space product in the share is computed in
        // long.
        long least = 0, wanted = 0;
        for (size_t i = 0; i < wanted_.size(); ++i) {
            least += least_[i];
            wanted += wanted_[i];
        }
        // The last column too: stretched, it never gets narrower than the width it was given.
        for (size_t i = 0; i < wanted_.size(); ++i) {
            int width = wanted_[i];
            if (wanted > available)
                width = available <= least
                            ? least_[i]
                            : least_[i] + static_cast<int>((wanted_[i] - least_[i]) *
                                                           (available - least) / (wanted - least));
            grid_->setColumnWidth(static_cast<int>(i), width);
        }
    }

    QTableView* grid_;
    std::vector<int> least_, wanted_;  // per column: its title's width, the width it asks for
};

}  // namespace

// ---- TSchedulerRowsModel

void TSchedulerRowsModel::SetColumns(std::vector<TSchedulerColumn> columns) {
    // A reset makes every view re-read the column count and titles.
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// The model stores no cell data, only a row count and a callback that gives the text for a (row,
// field) pair. The callback must answer for rows 0 to rowCount-1 until the next Reload. The reset
// makes views drop any cached rows.
void TSchedulerRowsModel::Reload(int rowCount, TCellText text) {
    beginResetModel();
    rows_ = rowCount;
    text_ = std::move(text);
    endResetModel();
}

int TSchedulerRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : rows_;
}

int TSchedulerRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TSchedulerRowsModel::data(const QModelIndex& index, int role) const {
    // Only display text is answered. After a Reload with an empty callback, every cell is blank.
    if (!index.isValid() || role != Qt::DisplayRole || !text_) return {};
    return text_(index.row(), columns_[index.column()].Field);
}

// Signals a change to one row instead of resetting the model, so views keep their selection and
// scroll position. Rows out of range, and a model with no columns (where the index range would be
// invalid), are ignored.
void TSchedulerRowsModel::RowChanged(int row) {
    if (row < 0 || row >= rows_ || columns_.empty()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// A linear search by field name; -1 when the field is not among the columns.
int TSchedulerRowsModel::ColumnOf(const std::string& field) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].Field == field) return static_cast<int>(i);
    return -1;
}

// Titles for the horizontal header only, and only for existing sections.
QVariant TSchedulerRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section < 0 || section >= columnCount()) return {};
    return columns_[static_cast<size_t>(section)].Title;
}

// ---- TTaskSortModel

TTaskSortModel::TTaskSortModel(TSchedulerRowsModel* rows, QObject* parent)
    : QSortFilterProxyModel(parent), rows_(rows) {
    setSourceModel(rows);
    // A key column of -1 matches the filter text against every column, case-insensitively. Typing
    // a client name, a kind or a status therefore finds the rows.
    setFilterKeyColumn(-1);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

// The indexes come from the source model. Rows are compared by the clicked column, then by company
// code, then by name, all through the rows model's display text with locale-aware comparison. Two
// rows with the same status are therefore ordered by company code.
bool TTaskSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    auto compare = [&](int column) {
        // A field that is not configured (column -1) counts as equal and passes on to the next
        // key.
        if (column < 0) return 0;
        return QString::localeAwareCompare(rows_->index(left.row(), column).data().toString(),
                                           rows_->index(right.row(), column).data().toString());
    };
    // Whatever the direction, ties go by company and kind in the same direction.
    for (int column :
         {left.column(), rows_->ColumnOf("CUSTOM_COMPANY_NUMBER"), rows_->ColumnOf("NAME")})
        if (int order = compare(column); order != 0) return order < 0;
    // Rows equal on all three keys keep their source order, so the sort is deterministic.
    return left.row() < right.row();
}

// ---- environment

TSchedulerFrmEnvironment DefaultSchedulerFrmEnvironment() {
    // The environment used by the program itself. Opening a document and showing it in its folder
    // both go through the same desktop shell, captured by both lambdas.
    TSchedulerFrmEnvironment env;
    env.Store = TTaskStore::Default();
    ILogViewShellPtr shell = DesktopLogViewShell();
    env.OpenDoc = [shell](const std::string& file) { shell->OpenFile(file); };
    env.OpenInExplorer = [shell](const std::string& file) { shell->ShowInFolder(file); };
    env.MailTo = [](const std::vector<std::string>& to, const std::string& subject,
                    const std::vector<std::string>& attachments) {
        // Opens a mail to the given addresses with the subject and attachments, and an empty body.
        SimpleMailTo(to, subject, "", attachments);
    };
    env.SupportMailAddress = GetAppConfig().SupportMailAddress;
    // The Certificate file of the path redirection is trusted as by the window's own calls.
    std::string certificate;
    // The certificate path is resolved once, here. It is kept only when it names an existing
    // regular file. The error_code overload makes an unreadable path count as "no file" instead of
    // throwing.
    try {
        std::string file = Redirection()->GetFilename("Certificate");
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) certificate = file;
    } catch (const EqzException&) {
        // No Certificate entry: the system's CAs alone.
    }
    // Called on the worker thread started by StartStaleRefresh. It returns how many database types
    // were read; the cancel flag is passed through, so the frame's destructor can ask it to stop.
    env.RefreshStale = [certificate](const std::vector<TVelCompanyDef>& companies,
                                     const std::atomic<bool>& cancel) {
        // A store of its own on this thread; a short timeout so that a service out of reach
        // does not hold the thread for long.
        TSwipeClockEndpoints endpoints = ConfiguredSwipeClockEndpoints();
        endpoints.CertificateFile = certificate;
        endpoints.TimeoutMs = 20000;
        return RefreshDatabaseTypes(AppSettings(), companies, endpoints, cancel);
    };
    return env;
}

// ---- TSchedulerFrm

TSchedulerFrm::TSchedulerFrm(QWidget* parent) : QWidget(parent) {
    // Only the widgets and actions are built here. The models get their columns and data later, in
    // Configure.
    setObjectName("SchedulerFrm");
    auto* layout = new QVBoxLayout(this);

    auto* topBar = new QHBoxLayout();
    topBar->addWidget(MakeButton(this, MakeAction("actRefresh", "&Refresh")));
    topBar->addStretch(1);
    layout->addLayout(topBar);
    Action("actRefresh")->setShortcut(Qt::Key_F5);
    // The shortcut fires only while focus is inside this frame, so other frames can use F5 too.
    Action("actRefresh")->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Action("actRefresh"));

    pages_ = new QTabWidget(this);
    pages_->setObjectName("Pages");
    layout->addWidget(pages_, 1);

    // "Tasks"
    auto* tasksPage = new QWidget(pages_);
    auto* tasksLayout = new QVBoxLayout(tasksPage);
    auto* splitter = new QSplitter(Qt::Vertical, tasksPage);
    auto* upper = new QWidget(splitter);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    auto* filterBar = new QHBoxLayout();
    auto* filterLabel = new QLabel("&Filter:", upper);
    taskFilter_ = new QLineEdit(upper);
    taskFilter_->setObjectName("edTaskFilter");
    taskFilter_->setClearButtonEnabled(true);
    taskFilter_->setPlaceholderText("company, client, kind, status...");
    filterLabel->setBuddy(taskFilter_);
    filterBar->addWidget(filterLabel);
    filterBar->addWidget(taskFilter_, 1);
    upperLayout->addLayout(filterBar);
    // Multiple selection is allowed so that several tasks can be enabled or disabled at once.
    tasks_ = MakeGrid(upper, "dgTasks", true);
    upperLayout->addWidget(tasks_, 1);
    auto* taskButtons = new QHBoxLayout();
    // Action names paired with button captions; "&" marks the mnemonic letter.
    const std::pair<const char*, const char*> taskActions[] = {{"actSchedule", "Sc&hedule"},
                                                               {"actRunNow", "R&un now"},
                                                               {"actDelete", "Delete"},
                                                               {"actEnableSelected", "E&nable"},
                                                               {"actDisableSelected", "D&isable"},
                                                               {"actEnableAll", "Enable &all"},
                                                               {"actDisableAll", "Disa&ble all"},
                                                               {"actRunAs", "Run as"}};
    for (const auto& [name, caption] : taskActions)
        taskButtons->addWidget(MakeButton(upper, MakeAction(name, caption)));
    taskButtons->addStretch(1);
    upperLayout->addLayout(taskButtons);
    // Crontab entries left by tasks whose folder is gone: shown, and removable.
    auto* orphans = new QHBoxLayout();
    auto* orphansText = new QLabel(upper);
    orphansText->setObjectName("lblOrphans");
    orphans->addWidget(orphansText, 1);
    orphans->addWidget(
        MakeButton(upper, MakeAction("actRemoveOrphans", "Remo&ve their crontab entries")));
    upperLayout->addLayout(orphans);
    // "Run as" stays out of reach in this layout.
    Action("actRunAs")->setVisible(false);
    // Every letter of "Delete" is taken by the tabs and the Get data button: the Delete key.
    Action("actDelete")->setShortcut(QKeySequence::Delete);
    Action("actDelete")->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Action("actDelete"));

    details_ = new QTabWidget(splitter);
    details_->setObjectName("Details");
    details_->setMinimumSize(300, 200);
    auto* params = new QWidget(details_);
    auto* paramsLayout = new QHBoxLayout(params);
    auto* paramsLeft = new QVBoxLayout();
    auto* form = new QFormLayout();
    // Each value label is named after its field, so ShowCurrentTask finds it with
    // DetailLabel(field).
    const std::pair<const char*, const char*> labels[] = {
        {"CUSTOM_CLIENT_NUMBER", "Client code:"},
        {"CLIENT_NAME", "Client name:"},
        {"CUSTOM_COMPANY_NUMBER", "Company code:"},
        {"COMPANY_NAME", "Company name:"}};
    for (const auto& [field, caption] : labels) {
        auto* value = new QLabel(params);
        value->setObjectName(field);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        // Selectable, so a code or name can be copied.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, value);
    }
    paramsLeft->addLayout(form);
    summary_ = new QPlainTextEdit(params);
    summary_->setObjectName("Summary");
    summary_->setReadOnly(true);
    summary_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    paramsLeft->addWidget(summary_, 1);
    paramsLayout->addLayout(paramsLeft, 1);
    auto* paramsRight = new QVBoxLayout();
    paramsRight->addWidget(MakeButton(params, MakeAction("actEditParams", "Edit &parameters")));
    paramsRight->addStretch(1);
    paramsLayout->addLayout(paramsRight);
    details_->addTab(params, "Parameters");

    auto* resultsPage = new QWidget(details_);
    auto* resultsLayout = new QHBoxLayout(resultsPage);
    results_ = MakeGrid(resultsPage, "dgResults", false);
    resultsLayout->addWidget(results_, 1);
    auto* resultButtons = new QVBoxLayout();
    // An empty suffix names the actions for the current task's results; the all-results page uses
    // "2", so each action has its own name for Action to find.
    AddRunButtons(resultButtons, resultsPage, "");
    resultButtons->addStretch(1);
    resultsLayout->addLayout(resultButtons);
    details_->addTab(resultsPage, "Results");
    splitter->addWidget(upper);
    splitter->addWidget(details_);
    // The task grid gets three parts of the height and the details two.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    tasksLayout->addWidget(splitter);
    pages_->addTab(tasksPage, "Tasks");

    // "All results"
    auto* allPage = new QWidget(pages_);
    auto* allLayout = new QVBoxLayout(allPage);
    allResults_ = MakeGrid(allPage, "dgAllResults", false);
    allLayout->addWidget(allResults_, 1);
    auto* allButtons = new QHBoxLayout();
    AddRunButtons(allButtons, allPage, "2");
    allButtons->addWidget(MakeButton(allPage, MakeAction("actGotoTask", "Go to tas&k")));
    allButtons->addStretch(1);
    allLayout->addLayout(allButtons);
    pages_->addTab(allPage, "All results");

    // Only the task grid goes through a sorting proxy. In the two result grids, a grid row is the
    // same as the index into resultRows_ or allResultRows_, which CurrentRunFiles relies on.
    tasksModel_ = new TSchedulerRowsModel(this);
    tasksView_ = new TTaskSortModel(tasksModel_, this);
    resultsModel_ = new TSchedulerRowsModel(this);
    allResultsModel_ = new TSchedulerRowsModel(this);
    tasks_->setModel(tasksView_);
    tasks_->setSortingEnabled(true);
    // While a reload is under way, the reload selects the current row itself once the models are
    // rebuilt.
    connect(taskFilter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        tasksView_->setFilterFixedString(text);
        // The current task stays current while it is shown.
        if (!reloading_) SelectCurrentTaskRow();
        UpdateActions();
    });
    results_->setModel(resultsModel_);
    allResults_->setModel(allResultsModel_);

    // These texts label the log blocks that RunUserAction opens.
    const auto block = [](const char* caption) { return Format("User clicked \"%s\"", caption); };
    const auto resultsBlock = [](const char* caption) {
        return Format("User clicked \"%s\" for an item in task's results grid", caption);
    };
    // Connects an action's trigger to a handler that lives as long as the frame.
    auto on = [this](const char* name, auto handler) {
        connect(Action(name), &QAction::triggered, this, handler);
    };
    on("actRefresh", [=, this] { RunUserAction(block("Refresh"), [this] { RefreshExecute(); }); });
    on("actSchedule",
       [=, this] { RunUserAction(block("Schedule"), [this] { ScheduleExecute(); }); });
    on("actRunNow", [=, this] { RunUserAction(block("Run now"), [this] { RunNowExecute(); }); });
    on("actDelete", [=, this] { RunUserAction(block("Delete"), [this] { DeleteExecute(); }); });
    on("actEnableSelected",
       [=, this] { RunUserAction(block("Enable"), [this] { ForSelected(true); }); });
    on("actDisableSelected",
       [=, this] { RunUserAction(block("Disable"), [this] { ForSelected(false); }); });
    on("actEnableAll", [=, this] { RunUserAction(block("Enable all"), [this] { ForAll(true); }); });
    on("actDisableAll",
       [=, this] { RunUserAction(block("Disable all"), [this] { ForAll(false); }); });
    // Not run in a log block: EditParamsExecute catches and shows its own errors.
    on("actEditParams", [this] { EditParamsExecute(); });
    on("actRemoveOrphans", [=, this] {
        RunUserAction(block("Remove their crontab entries"), [this] { RemoveOrphansExecute(); });
    });
    on("actShowLog",
       [=, this] { RunUserAction(resultsBlock("Show log"), [this] { ShowUserLog(false); }); });
    on("actSendDebugLog", [=, this] {
        RunUserAction(resultsBlock("Send debug log by e-mail..."), [this] { SendDebugLog(false); });
    });
    on("actOpenFolder", [=, this] {
        RunUserAction(resultsBlock("Open folder with debug log"),
                      [this] { OpenFolderWithDebugLog(false); });
    });
    on("actShowLog2", [this] {
        RunUserAction("User clicked \"Show log\" for an item of all results grid",
                      [this] { ShowUserLog(true); });
    });
    on("actSendDebugLog2", [this] {
        RunUserAction(
            "User clicked \"Send debug log by e-mail...\" for an item of all results grid",
            [this] { SendDebugLog(true); });
    });
    on("actOpenFolder2", [this] {
        RunUserAction("User clicked \"Open folder with debug log\" for an item in all results grid",
                      [this] { OpenFolderWithDebugLog(true); });
    });
    // Its errors are shown but not logged in a block.
    on("actGotoTask", [this] {
        try {
            GotoTaskExecute();
        } catch (...) {
            ShowError(std::current_exception());
        }
    });

    // The enable rules are evaluated first, because the click may have just changed the selection
    // before the idle timer has run. The action is triggered only if it is allowed.
    connect(tasks_, &QTableView::doubleClicked, this, [this] {
        UpdateActions();
        if (Action("actSchedule")->isEnabled()) Action("actSchedule")->trigger();
    });
    connect(results_, &QTableView::doubleClicked, this, [this] {
        UpdateActions();
        if (Action("actShowLog")->isEnabled()) Action("actShowLog")->trigger();
    });
    connect(allResults_, &QTableView::doubleClicked, this, [this] {
        UpdateActions();
        if (Action("actShowLog2")->isEnabled()) Action("actShowLog2")->trigger();
    });
    // The grid row is mapped through the proxy to the scheduler's row. Changes made by a reload
    // are ignored, because Reload sets the current task itself.
    connect(tasks_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (reloading_ || !scheduler_) return;
                scheduler_->SetCurrentTaskIndex(current.isValid() ? TaskRowOf(current.row()) : -1);
                ShowCurrentTask();
            });
    // Selection changes switch the actions that need a single task.
    connect(tasks_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSchedulerFrm::UpdateActions);
    // The chosen run's folder is stored in the scheduler, so ShowResults can select it again after
    // a reload.
    connect(results_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (reloading_ || !scheduler_) return;
                if (current.isValid() && current.row() < static_cast<int>(resultRows_.size()))
                    scheduler_->SetCurrentResultFolder(resultRows_[current.row()].FOLDER);
            });

    // Enable rules follow state outside the frame too (the payroll connection), so they are
    // also evaluated while the program is idle.
    auto* idle = new QTimer(this);
    // Together with the start below, re-evaluates the enable rules every 300 ms.
    connect(idle, &QTimer::timeout, this, &TSchedulerFrm::UpdateActions);
    idle->start(300);
    UpdateActions();
}

// Tells a running stale refresh to stop and to discard its result. The thread is detached, so it
// is not waited for.
TSchedulerFrm::~TSchedulerFrm() {
    if (staleCancel_) *staleCancel_ = true;
}

// Collects the companies of tasks whose summary still awaits a database type, and refreshes them
// on a detached thread. staleRunning_ allows one run at a time, and nothing starts when no task
// needs it.
void TSchedulerFrm::StartStaleRefresh() {
    if (!scheduler_ || !env_.RefreshStale || staleRunning_) return;
    std::vector<TVelCompanyDef> companies;
    for (const auto& row : scheduler_->Tasks()) {
        if (!DescriptionAwaitsDatabaseType(row.SUMMARY)) continue;
        try {
            companies.push_back(env_.Store.LoadTask(row.GUID)->Company());
        } catch (...) {
            // listed a moment ago; gone or damaged since: nothing to read for it
        }
    }
    if (companies.empty()) return;
    staleRunning_ = true;
    // Each run gets a fresh flag, shared by the thread, the queued callback and the destructor.
    auto cancel = staleCancel_ = std::make_shared<std::atomic<bool>>(false);
    // The QPointer becomes null if the frame is deleted while the refresh runs.
    QPointer<TSchedulerFrm> frame(this);
    // The refresh function and the company list go into the thread by value, so the thread never
    // reads the frame's members.
    std::thread([refresh = env_.RefreshStale, companies, cancel, frame] {
        int read = 0;
        try {
            read = refresh(companies, *cancel);
        } catch (...) {
        }
        // After a cancel, or once the application object is gone, nothing is posted back.
        if (*cancel || QCoreApplication::instance() == nullptr) return;
        // Queued onto the application object, so the lambda runs later on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [frame, cancel, read] {
                // Both checks are repeated on the GUI thread, because the frame may have been
                // destroyed while the call was queued.
                if (*cancel || !frame) return;
                frame->staleRunning_ = false;
                // The scheduler is re-read only when some type was actually read.
                if (read > 0 && frame->scheduler_) {
                    frame->scheduler_->Refresh();
                    frame->Reload();
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

// Parented to the frame, so Action(name) finds the action and the frame deletes it.
QAction* TSchedulerFrm::MakeAction(const QString& name, const QString& caption) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    return action;
}

// The button mirrors its action: a click triggers the action, and each change to the action copies
// its enabled and visible state to the button. Hiding an action, as is done for actRunAs and
// actRemoveOrphans, hides its button. The button is named after the action plus "Button".
QPushButton* TSchedulerFrm::MakeButton(QWidget* parent, QAction* action) {
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(action->objectName() + "Button");
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    auto sync = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    connect(action, &QAction::changed, button, sync);
    // Copies the initial state, because changed fires only on later changes.
    sync();
    return button;
}

void TSchedulerFrm::AddRunButtons(QBoxLayout* layout, QWidget* page, const QString& suffix) {
    layout->addWidget(MakeButton(page, MakeAction("actShowLog" + suffix, "Sho&w log")));
    layout->addWidget(
        MakeButton(page, MakeAction("actSendDebugLog" + suffix, "Send debug log by e-&mail...")));
    layout->addWidget(
        MakeButton(page, MakeAction("actOpenFolder" + suffix, "&Open folder with debug log")));
}

// A recursive search by object name. It gives nullptr for an unknown name, and callers dereference
// the result directly, so the names must be ones made in the constructor.
QAction* TSchedulerFrm::Action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

QLabel* TSchedulerFrm::DetailLabel(const char* field) const {
    return findChild<QLabel*>(field);
}

// Stores the logger, the parameter editor, the UI and the environment, then sets the columns and
// fitters and creates the scheduler. If creating the scheduler throws, the message is kept for
// AddTask, the actions are disabled (no scheduler exists) and the error is rethrown. On success
// the grids are filled and a stale refresh is started.
void TSchedulerFrm::Configure(ICommonLoggerPtr logger, ITaskAdapterPtr adapter,
                              TEditParameters editParams, IUserInteraction* ui,
                              TSchedulerFrmEnvironment environment) {
    logger_ = std::move(logger);
    editParams_ = std::move(editParams);
    ui_ = ui;
    env_ = std::move(environment);
    if (!env_.EditSchedule) {
        // The default editor opens the schedule dialog over the frame, reading env_.Clock at the
        // moment it is called.
        env_.EditSchedule = [this](std::string& cron) {
            return EditSchedule(this, QApplication::applicationName(), cron, env_.Clock);
        };
    }
    // Widths are in average characters; TColumnFitter turns them into pixels.
    tasksModel_->SetColumns({{"NAME", 20, "Name"},
                             {"CUSTOM_COMPANY_NUMBER", 12, "Company code"},
                             {"COMPANY_NAME", 30, "Company name"},
                             {"CUSTOM_CLIENT_NUMBER", 12, "Client code"},
                             {"CLIENT_NAME", 30, "Client name"},
                             {"LAST_RUN_TIME", 20, "Last run time"},
                             {"LAST_RUN_STATUS", 20, "Last run status"},
                             {"SCHEDULE", 16, "Schedule"},
                             {"NEXT_RUN_TIME", 20, "Next run time"},
                             {"ENABLED", 1, "Enabled"}});
    resultsModel_->SetColumns(
        {{"WHEN", 20, "Run time"}, {"STATUS", 20, "Status"}, {"MESSAGE", 30, "Info"}});
    allResultsModel_->SetColumns({{"NAME", 20, "Name"},
                                  {"WHEN", 20, "Run time"},
                                  {"STATUS", 20, "Status"},
                                  {"CUSTOM_COMPANY_NUMBER", 12, "Company code"},
                                  {"COMPANY_NAME", 30, "Company name"},
                                  {"CUSTOM_CLIENT_NUMBER", 12, "Client code"},
                                  {"CLIENT_NAME", 30, "Client name"},
                                  {"MESSAGE", 30, "Info"}});
    // Must come after SetColumns, or ColumnOf would return -1.
    tasks_->sortByColumn(tasksModel_->ColumnOf("CUSTOM_COMPANY_NUMBER"), Qt::AscendingOrder);
    new TColumnFitter(tasks_, tasksModel_->Columns());
    new TColumnFitter(results_, resultsModel_->Columns());
    new TColumnFitter(allResults_, allResultsModel_->Columns());
    // Cleared first, so a failed call leaves no scheduler and no old error behind.
    scheduler_.reset();
    initError_.clear();
    try {
        ISystemSchedulerPtr system = env_.MakeSystemScheduler(env_.Store);
        scheduler_ = std::make_unique<TScheduler>(std::move(adapter), logger_, env_.Store,
                                                  std::move(system), env_.Options);
    } catch (const std::exception& error) {
        initError_ = error.what();
        UpdateActions();
        throw;
    }
    Reload();
    StartStaleRefresh();
}

// Throws the stored setup error when there is no scheduler. The grids are reloaded whether adding
// fails or succeeds. The schedule editor is then opened for the current task, and the grids are
// reloaded again so the chosen schedule shows.
void TSchedulerFrm::AddTask(const IScheduledTaskPtr& task) {
    if (!scheduler_)
        throw EqzException(
            Format("Scheduler is not initialized because an error happened. The error was: %s",
                   initError_));
    try {
        scheduler_->AddTask(task);
    } catch (...) {
        Reload();
        throw;
    }
    Reload();
    scheduler_->ShowScheduleForCurrentTask(env_.EditSchedule);
    Reload();
}

// Rebuilds all three grids from the scheduler while reloading_ keeps the selection handlers quiet.
// Task cells are read from scheduler_->Tasks() when they are drawn, while all results are copied
// into allResultRows_. reloading_ is cleared before ShowCurrentTask, because ShowResults sets and
// clears it itself.
void TSchedulerFrm::Reload() {
    reloading_ = true;
    if (!scheduler_) {
        tasksModel_->Reload(0, {});
        resultsModel_->Reload(0, {});
        allResultsModel_->Reload(0, {});
        ShowOrphans();
        reloading_ = false;
        ShowCurrentTask();
        return;
    }
    const auto& rows = scheduler_->Tasks();
    tasksModel_->Reload(static_cast<int>(rows.size()), [this](int row, const std::string& field) {
        return TaskCell(scheduler_->Tasks().at(row), field);
    });
    allResultRows_ = scheduler_->AllResults();
    std::reverse(allResultRows_.begin(), allResultRows_.end());  // the newest first
    allResultsModel_->Reload(static_cast<int>(allResultRows_.size()),
                             [this](int row, const std::string& field) {
                                 return ResultCell(allResultRows_.at(row), field);
                             });
    ShowOrphans();
    // Done after the reset, which cleared the grid's selection.
    SelectCurrentTaskRow();
    reloading_ = false;
    ShowCurrentTask();
}

// Maps a grid row through the proxy to the scheduler's row; -1 when the grid has no such row.
int TSchedulerFrm::TaskRowOf(int gridRow) const {
    QModelIndex index = tasksView_->mapToSource(tasksView_->index(gridRow, 0));
    return index.isValid() ? index.row() : -1;
}

// Selects and scrolls to the scheduler's current task. std::exchange keeps the caller's flag, so a
// call made during a reload leaves reloading_ set. The flag stops the current-row handler from
// writing the same task back.
void TSchedulerFrm::SelectCurrentTaskRow() {
    const int current = scheduler_ ? scheduler_->CurrentTaskIndex() : -1;
    if (current < 0) return;
    QModelIndex index = tasksView_->mapFromSource(tasksModel_->index(current, 0));
    if (!index.isValid()) return;  // filtered out: the details still show it
    const bool reloading = std::exchange(reloading_, true);
    tasks_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tasks_->scrollTo(index);
    reloading_ = reloading;
}

// The rows are grid (proxy) rows. The first becomes current and clears the old selection, and the
// rest are added. Making a row current also makes it the scheduler's current task through the
// handler. An empty list only clears the selection.
void TSchedulerFrm::SelectTasks(const std::vector<int>& rows) {
    auto* selection = tasks_->selectionModel();
    selection->clearSelection();
    bool first = true;
    for (int row : rows) {
        const QModelIndex index = tasksView_->index(row, 0);
        if (first)
            selection->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        first = false;
    }
    UpdateActions();
}

// Fills the detail labels and the summary from the current task, or blanks them when there is
// none. Line breaks are reduced to "\n" for the plain-text box. The current task's results are
// then shown too.
void TSchedulerFrm::ShowCurrentTask() {
    const TSchedulerTaskRow* row = nullptr;
    if (scheduler_ && scheduler_->CurrentTaskIndex() >= 0)
        row = &scheduler_->Tasks().at(scheduler_->CurrentTaskIndex());
    for (const char* field :
         {"CUSTOM_CLIENT_NUMBER", "CLIENT_NAME", "CUSTOM_COMPANY_NUMBER", "COMPANY_NAME"})
        DetailLabel(field)->setText(row ? TaskCell(*row, field) : QString());
    summary_->setPlainText(row ? Text(row->SUMMARY).replace("\r\n", "\n") : QString());
    ShowResults();
}

// Loads the current task's results and selects the run whose folder matches the remembered one,
// else the first run. The chosen folder is stored back, so the first run becomes current when
// nothing matched.
void TSchedulerFrm::ShowResults() {
    reloading_ = true;
    resultRows_ = scheduler_ ? scheduler_->Results() : std::vector<TSchedulerResultRow>();
    resultsModel_->Reload(static_cast<int>(resultRows_.size()),
                          [this](int row, const std::string& field) {
                              return ResultCell(resultRows_.at(row), field);
                          });
    // Example: with three runs and the remembered folder on the second, current ends at 1; with no
    // match it stays 0, and with no runs at -1.
    int current = resultRows_.empty() ? -1 : 0;
    if (scheduler_)
        for (size_t i = 0; i < resultRows_.size(); ++i)
            if (resultRows_[i].FOLDER == scheduler_->CurrentResultFolder())
                current = static_cast<int>(i);
    if (current >= 0) {
        results_->selectionModel()->setCurrentIndex(
            resultsModel_->index(current, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scheduler_->SetCurrentResultFolder(resultRows_[current].FOLDER);
    }
    reloading_ = false;
    UpdateActions();
}

// selectedRows gives one index per fully selected row. The set removes duplicates and sorts the
// scheduler indexes, and any -1 from an unmapped row is dropped.
std::vector<int> TSchedulerFrm::SelectedTaskRows() const {
    std::set<int> rows;
    for (const QModelIndex& index : tasks_->selectionModel()->selectedRows())
        rows.insert(TaskRowOf(index.row()));
    rows.erase(-1);
    return {rows.begin(), rows.end()};
}

bool TSchedulerFrm::TaskRule() const {
    return SchedulerExists() && !scheduler_->Tasks().empty();
}

// Zero selected rows also passes, because a current task can exist without a selected row, for
// example when the filter hides it.
bool TSchedulerFrm::SingleTaskRule() const {
    return TaskRule() && SelectedTaskRows().size() <= 1;
}

bool TSchedulerFrm::ResultsRule() const {
    return SchedulerExists() && !resultRows_.empty();
}

bool TSchedulerFrm::AllResultsRule() const {
    return SchedulerExists() && !allResultRows_.empty();
}

// With two orphans, for example, the label reads "2 crontab entries start a task whose folder is
// gone:" followed by both GUIDs. The label and the remove action are hidden when there are none.
void TSchedulerFrm::ShowOrphans() {
    const size_t count = scheduler_ ? scheduler_->Orphans().size() : 0;
    auto* label = findChild<QLabel*>("lblOrphans");
    if (label != nullptr) {
        std::string text;
        if (count > 0) {
            text = Format("%d crontab %s a task whose folder is gone:", static_cast<int>(count),
                          count == 1 ? "entry starts" : "entries start");
            for (const auto& orphan : scheduler_->Orphans()) text += " " + orphan.GUID;
        }
        label->setText(QString::fromStdString(text));
        label->setVisible(count > 0);
    }
    Action("actRemoveOrphans")->setVisible(count > 0);
}

void TSchedulerFrm::RemoveOrphansExecute() {
    if (!scheduler_ || scheduler_->Orphans().empty()) return;
    if (!ui_->Ask(TQuestionKind::YesNo,
                  "Remove the crontab entries of the tasks whose folder is gone?"))
        return;
    try {
        // Iterates over a copy, because removing an entry may change the scheduler's own list.
        std::vector<TOrphanWorkItem> orphans = scheduler_->Orphans();
        for (const auto& orphan : orphans) scheduler_->RemoveOrphan(orphan.Name);
    } catch (...) {
        // Refreshed and reloaded even on failure, so the grids show the entries already removed.
        scheduler_->Refresh();
        Reload();
        throw;
    }
    scheduler_->Refresh();
    Reload();
}

// Cheap enough to run on every timer tick. canEdit_, when set, can veto parameter editing through
// its out parameter; otherwise editing is allowed whenever a task exists.
void TSchedulerFrm::UpdateActions() {
    Action("actRefresh")->setEnabled(SchedulerExists());
    Action("actRemoveOrphans")->setEnabled(SchedulerExists());
    for (const char* name : {"actSchedule", "actRunNow", "actDelete"})
        Action(name)->setEnabled(SingleTaskRule());
    for (const char* name :
         {"actEnableSelected", "actDisableSelected", "actEnableAll", "actDisableAll", "actRunAs"})
        Action(name)->setEnabled(TaskRule());
    bool canEdit = true;
    if (canEdit_) canEdit_(canEdit);
    Action("actEditParams")->setEnabled(canEdit && TaskRule());
    for (const char* name : {"actShowLog", "actSendDebugLog", "actOpenFolder"})
        Action(name)->setEnabled(ResultsRule());
    for (const char* name : {"actShowLog2", "actSendDebugLog2", "actOpenFolder2", "actGotoTask"})
        Action(name)->setEnabled(AllResultsRule());
}

// Before Configure supplies a UI, errors are not shown.
void TSchedulerFrm::ShowError(std::exception_ptr error) {
    if (ui_) ShowApplicationError(*ui_, error);
}

// The inner catch lets the logger record the error inside the block. The outer catch shows
// whatever leaves the block. The actions are updated afterwards, whether or not the work failed.
void TSchedulerFrm::RunUserAction(const std::string& blockName, const std::function<void()>& work) {
    // Errors are logged once in the block and shown by the error display.
    try {
        TLogBlockScope block(*logger_, blockName);
        try {
            work();
        } catch (...) {
            logger_->PassthroughException();
        }
    } catch (...) {
        ShowError(std::current_exception());
    }
    UpdateActions();
}

// The grids are reloaded even when the refresh fails. The stale refresh is started only after a
// successful one.
void TSchedulerFrm::RefreshExecute() {
    try {
        scheduler_->Refresh();
    } catch (...) {
        Reload();
        throw;
    }
    Reload();
    StartStaleRefresh();
}

// Reloads so the new schedule and next run time appear.
void TSchedulerFrm::ScheduleExecute() {
    scheduler_->ShowScheduleForCurrentTask(env_.EditSchedule);
    Reload();
}

// Refuses a task that is already running, and asks before starting. The result appears only after
// a later refresh, so nothing is reloaded here.
void TSchedulerFrm::RunNowExecute() {
    if (scheduler_->CurrentTaskIsRunning()) {
        ui_->ShowMessage("Task is already running now");
        return;
    }
    if (!ui_->Ask(TQuestionKind::YesNo, "Run task?")) return;
    scheduler_->RunCurrentTask();
    ui_->ShowMessage(
        "The task is running now. Press the \"Refresh\" button a minute later to see the result");
}

void TSchedulerFrm::DeleteExecute() {
    if (scheduler_->CurrentTaskIsRunning()) {
        ui_->ShowMessage("Cannot delete task while it is running");
        return;
    }
    // The question names the task: the grid's selection may not be where the operator looks.
    const TSchedulerTaskRow& row = scheduler_->Tasks().at(scheduler_->CurrentTaskIndex());
    const std::string question = Format("Delete task \"%s\" of %s %s?", row.NAME,
                                        row.CUSTOM_COMPANY_NUMBER, row.COMPANY_NAME);
    if (!ui_->Ask(TQuestionKind::YesNo, question)) return;
    try {
        scheduler_->DeleteCurrentTask();
    } catch (...) {
        Reload();
        throw;
    }
    Reload();
}

// With nothing selected, the current task alone is changed.
void TSchedulerFrm::ForSelected(bool enable) {
    std::vector<int> rows = SelectedTaskRows();
    if (rows.empty() && scheduler_->CurrentTaskIndex() >= 0)
        rows.push_back(scheduler_->CurrentTaskIndex());
    EnableTaskRows(rows, enable);
}

void TSchedulerFrm::ForAll(bool enable) {
    // Every scheduler index, e.g. {0, 1, 2} for three tasks.
    std::vector<int> rows(scheduler_->Tasks().size());
    std::iota(rows.begin(), rows.end(), 0);
    EnableTaskRows(rows, enable);
}

// Each row is made current in turn and enabled or disabled. If one fails, the rows before it stay
// changed and the error is rethrown after restoring.
void TSchedulerFrm::EnableTaskRows(const std::vector<int>& rows, bool enable) {
    // The current task stays current, whether or not every row could be changed.
    const int previous = scheduler_->CurrentTaskIndex();
    // The GUID is kept rather than the index, because the refresh may reorder the rows. An empty
    // GUID, when no task is current, skips the relocation.
    const std::string previousGuid = previous >= 0 ? scheduler_->Tasks()[previous].GUID : "";
    auto restore = [&] {
        if (!previousGuid.empty()) scheduler_->LocateTask(previousGuid);
        RefreshExecute();
    };
    try {
        for (int row : rows) {
            scheduler_->SetCurrentTaskIndex(row);
            scheduler_->EnableCurrentTask(enable);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Loads the task afresh from the store by GUID before editing it. Any error is shown here instead
// of propagating.
void TSchedulerFrm::EditParamsExecute() {
    try {
        QZ_ASSERT("SchedulerFrame", static_cast<bool>(editParams_));
        const int current = scheduler_->CurrentTaskIndex();
        if (current < 0) return;
        IScheduledTaskPtr task = env_.Store.LoadTask(scheduler_->Tasks()[current].GUID);
        // A cancelled or failed edit changed nothing: describing the task again would only
        // repeat the error the edit has shown.
        if (!editParams_(task)) return;
        scheduler_->TaskParametersEdited(task);
        // Only this task's row changes; a thousand others stay as they are.
        tasksModel_->RowChanged(scheduler_->CurrentTaskIndex());
        ShowCurrentTask();
    } catch (...) {
        ShowError(std::current_exception());
    }
}

// Uses the all-results grid's current run, or row 0 when there is none, and asserts that the run
// exists. It also asserts that its task can be located and that the run is among that task's
// results. It then makes that task and run current and switches to the Tasks page and its first
// details tab.
void TSchedulerFrm::GotoTaskExecute() {
    const QModelIndex current = allResults_->selectionModel()->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    QZ_ASSERT("SchedulerFrame", row >= 0 && row < static_cast<int>(allResultRows_.size()));
    const TSchedulerResultRow run = allResultRows_[row];
    const bool located = scheduler_->LocateTask(run.GUID);
    QZ_ASSERT("SchedulerFrame", located);
    bool found = false;
    for (const auto& result : scheduler_->Results()) found = found || result.FOLDER == run.FOLDER;
    QZ_ASSERT("SchedulerFrame", found);
    scheduler_->SetCurrentResultFolder(run.FOLDER);
    // Shown without rebuilding the lists; a filter that hides the task is cleared.
    if (!tasksView_->mapFromSource(tasksModel_->index(scheduler_->CurrentTaskIndex(), 0)).isValid())
        taskFilter_->clear();
    SelectCurrentTaskRow();
    ShowCurrentTask();
    pages_->setCurrentIndex(0);
    details_->setCurrentIndex(0);
}

// Without a current row, the first row is used; an empty grid throws "There is no run selected".
// The task is loaded from the store again to find that run's files.
TScheduledTaskFiles TSchedulerFrm::CurrentRunFiles(bool all) const {
    QTableView* grid = all ? allResults_ : results_;
    const auto& rows = all ? allResultRows_ : resultRows_;
    const QModelIndex current = grid->selectionModel()->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    if (row < 0 || row >= static_cast<int>(rows.size()))
        throw EqzException("There is no run selected");
    IScheduledTaskPtr task = env_.Store.LoadTask(rows[row].GUID);
    return task->GetTaskResultFiles(rows[row].FOLDER);
}

void TSchedulerFrm::ShowUserLog(bool all) {
    const TScheduledTaskFiles files = CurrentRunFiles(all);
    // Checked first, so a missing log gives this message instead of the opener's.
    if (!std::filesystem::exists(files.UserLogFile)) throw EqzException("Log file doesn't exist");
    env_.OpenDoc(files.UserLogFile);
}

void TSchedulerFrm::SendDebugLog(bool all) {
    const TScheduledTaskFiles files = CurrentRunFiles(all);
    if (!std::filesystem::exists(files.ArchiveFile))
        throw EqzException("Debug log file doesn't exist");
    // Mails the debug archive to the support address with the subject "Debug log".
    env_.MailTo({env_.SupportMailAddress}, "Debug log", {files.ArchiveFile});
}

void TSchedulerFrm::OpenFolderWithDebugLog(bool all) {
    const TScheduledTaskFiles files = CurrentRunFiles(all);
    if (!std::filesystem::exists(files.ArchiveFile))
        throw EqzException("Debug log file doesn't exist");
    env_.OpenInExplorer(files.ArchiveFile);
}
