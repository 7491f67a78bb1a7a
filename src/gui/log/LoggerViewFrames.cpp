/*
 * Lists logged messages and shows the selected one's details and context in two read-only memos,
 * then builds on that list. One frame owns the logger keeper, one adds save, send and pack buttons
 * over a session logger, one adds an employee column, and a shell class provides the desktop
 * dialogs and file opening. Messages arrive through a shared sink, which calls MessageLogged
 * directly on the frame's thread and queues a cloned state from any other thread. Each listed row
 * stores an index into states_, the vector of cloned states that ShowSelected reads back. The
 * frame's destructor detaches the sink, so a sink still held elsewhere stops forwarding.
 */
#include "gui/log/LoggerViewFrames.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <thread>

#include "common/Exceptions.h"
#include "gui/app/WaitIndicators.h"
#include "log/LogViewModel.h"

// Forwards listed messages to the frame while it exists. A message logged by work on a worker
// thread reaches the list on the frame's thread, in order, with the state it was logged in.
class TLoggerRichViewFrame::TSink : public TLoggerEventSink {
  public:
    explicit TSink(TLoggerRichViewFrame* frame) : frame_(frame) {}
    void MessageLogged(const TLogState& state) override {
        // Null once the frame has detached in its destructor; messages logged after that are
        // dropped.
        if (!frame_) return;
        if (QThread::currentThread() == frame_->thread()) {
            frame_->MessageLogged(state);
            return;
        }
        // The caller's state may change once this returns, so the queued call carries its own copy
        // taken now.
        std::shared_ptr<TLogState> copy = state.Clone();
        // The frame may be destroyed before the queued call runs; the guarded pointer turns null
        // then and the call is skipped.
        QPointer<TLoggerRichViewFrame> frame(frame_);
        QMetaObject::invokeMethod(
            frame_,
            [frame, copy] {
                if (frame) frame->MessageLogged(*copy);
            },
            Qt::QueuedConnection);
    }
    void Detach() { frame_ = nullptr; }

  private:
    TLoggerRichViewFrame* frame_;
};

namespace {
// Builds one of the two read-only memos; lines are not wrapped.
QPlainTextEdit* MakeMemo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // vertical scrolling only
    return memo;
}

// Wraps content under a caption label in a margin-free box; the content is reparented into the box
// and takes all extra height.
QWidget* Titled(const QString& title, QWidget* content, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(title, box));
    content->setParent(box);
    layout->addWidget(content, 1);
    return box;
}
}  // namespace

TLoggerRichViewFrame::TLoggerRichViewFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("LoggerViewFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    list_ = new QTreeWidget(splitter);
    list_->setObjectName("MessageList");
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({"Message"});
    auto* memos = new QSplitter(Qt::Horizontal, splitter);
    details_ = MakeMemo(memos, "DetailsMemo");
    context_ = MakeMemo(memos, "ContextMemo");
    memos->addWidget(Titled("Details", details_, memos));
    memos->addWidget(Titled("Context", context_, memos));
    splitter->addWidget(list_);
    splitter->addWidget(memos);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    // The sink is shared so loggers may keep it after the frame is gone; Detach in the destructor
    // is what cuts the link.
    sink_ = std::make_shared<TSink>(this);
    // Changing the current row, including to none, refreshes both memos.
    connect(list_, &QTreeWidget::currentItemChanged, this, &TLoggerRichViewFrame::ShowSelected);
}

TLoggerRichViewFrame::~TLoggerRichViewFrame() {
    // After this, a call on the sink returns at once instead of reaching the destroyed frame.
    sink_->Detach();
}

ILoggerEventSinkPtr TLoggerRichViewFrame::Sink() const {
    return sink_;
}

// The titles set the column count; a width of zero or less leaves that column's width unchanged,
// so {28, 90, 0} sizes only the first two.
void TLoggerRichViewFrame::SetColumns(const QStringList& titles, const std::vector<int>& widths) {
    list_->setHeaderLabels(titles);
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0) list_->setColumnWidth(static_cast<int>(i), widths[i]);
}

void TLoggerRichViewFrame::MessageLogged(const TLogState& state) {
    // Only the newest message of the state is listed; an invalid state or one without messages
    // adds nothing.
    if (!state.IsValid() || state.Last().Messages.empty()) return;
    const TLogMessage& message = state.Last().Messages.back();
    int image = LogViewImageIndex(message.Kind);
    if (image < 0) return;  // debug messages are not listed
    // A declined question or a cancel is the operator's choice, not an error.
    if (message.Kind == lmException && message.Text == EAbortSilent().what()) image = 2;
    // states_ and the list grow together, and nothing in this file removes a state, so a row's
    // stored index stays valid.
    states_.push_back(CloneForLogView(state));
    auto* item = new QTreeWidgetItem();
    // The image index picks the icon: 0 critical, 1 warning, 2 information, which the silent-abort
    // case forces.
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxCritical,
                                                   QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_MessageBoxInformation};
    item->setIcon(0, style()->standardIcon(icons[image]));
    // ShowSelected reads this index back to find the state; for example, the fifth listed message
    // stores 4.
    item->setData(0, Qt::UserRole, static_cast<int>(states_.size() - 1));
    FillItem(item, *states_.back());
    list_->addTopLevelItem(item);
    list_->scrollToItem(item);
    // repaint paints synchronously rather than scheduling, so the row is visible before control
    // returns to the event loop.
    list_->viewport()->repaint();
    // The send-mail frame listens to this to recheck its Save button.
    emit MessageAdded();
}

// Default caption: the newest message's text in the only column.
void TLoggerRichViewFrame::FillItem(QTreeWidgetItem* item, const TLogState& state) {
    item->setText(0, QString::fromStdString(state.Last().Messages.back().Text));
}

void TLoggerRichViewFrame::ShowSelected() {
    QTreeWidgetItem* item = list_->currentItem();
    // With no current row, for example after the list is cleared, both memos are emptied.
    if (!item) {
        details_->clear();
        context_->clear();
        return;
    }
    // The stored row index selects the cloned state; at() throws if it ever points past states_.
    const TLogState& state = *states_.at(static_cast<size_t>(item->data(0, Qt::UserRole).toInt()));
    details_->setPlainText(QString::fromStdString(DetailsMemoText(state.Last().Messages.back())));
    context_->setPlainText(QString::fromStdString(ContextMemoText(state)));
}

TCommonLoggerViewFrame::TCommonLoggerViewFrame(QWidget* parent) : TLoggerRichViewFrame(parent) {
    // The keeper gets this frame's sink, so every message it handles reaches the list.
    keeper_ = std::make_unique<TCommonLoggerKeeper>(Sink());
}

TCommonLoggerViewFrame::~TCommonLoggerViewFrame() = default;

TSendMailLoggerViewFrame::TSendMailLoggerViewFrame(IRedirectionPtr redirection,
                                                   TSendMailLoggerOptions options,
                                                   ILogViewShellPtr shell, QWidget* parent)
    : TCommonLoggerViewFrame(parent), shell_(std::move(shell)) {
    session_ =
        std::make_unique<TSendMailLogger>(Keeper(), std::move(redirection), std::move(options));
    // Packing takes seconds: the window keeps painting its wait window meanwhile, and takes
    // no input until it is done.
    session_->SetBlockingRunner([](const std::function<void()>& work) {
        // The work's exception is captured on the worker and rethrown here, on the calling thread,
        // after the join.
        std::exception_ptr error;
        QEventLoop loop;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            // Queued onto the loop's thread, so the quit is only handled once exec is running,
            // even if the work ended first; a direct quit could come too early and the loop would
            // never end.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // Painting and timers keep running, but clicks and keys are held back until the worker
        // ends.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The worker has already posted the quit, so the join only waits for the thread to finish.
        worker.join();
        if (error) std::rethrow_exception(error);
    });
    auto* buttons = new QHBoxLayout();
    // The captions with their mnemonics; the log names the actions without them.
    save_ = new QPushButton("Save log to file and &open", this);
    save_->setObjectName("SaveLogButton");
    send_ = new QPushButton("Send debug log by e-&mail...", this);
    send_->setObjectName("SendLogButton");
    pack_ = new QPushButton("&Pack debug log and open folder", this);
    pack_->setObjectName("PackLogButton");
    buttons->addWidget(save_);
    buttons->addWidget(send_);
    buttons->addWidget(pack_);
    buttons->addStretch(1);
    // Adds the button row under the splitter in the base frame's vertical layout.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    // Each button runs its action through Run, so a failure reaches OnError instead of escaping
    // the click handler.
    connect(save_, &QPushButton::clicked, this,
            [this] { Run([this] { session_->SaveLogToFileAndOpen(*shell_); }); });
    connect(pack_, &QPushButton::clicked, this, [this] {
        Run([this] { session_->PackDebugLogAndOpenFolder(*shell_, WaitIndicator()); });
    });
    connect(send_, &QPushButton::clicked, this,
            [this] { Run([this] { session_->SendDebugLogByEmail(WaitIndicator()); }); });
    // Each new message rechecks whether Save can be enabled.
    connect(this, &TLoggerRichViewFrame::MessageAdded, this,
            &TSendMailLoggerViewFrame::UpdateButtons);
    // Sets the initial state; with no messages yet, Save starts disabled.
    UpdateButtons();
}

TSendMailLoggerViewFrame::~TSendMailLoggerViewFrame() {
    // Ends the session before the shell and the inherited keeper it was built on are released.
    session_.reset();
}

void TSendMailLoggerViewFrame::Run(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        // Without an OnError handler the error is dropped.
        if (OnError) OnError(std::current_exception());
    }
}

void TSendMailLoggerViewFrame::UpdateButtons() {
    // Only Save depends on the message count; Send and Pack stay enabled.
    save_->setEnabled(MessagesCount() > 0);
}

TEeUtilityLoggerViewFrm::TEeUtilityLoggerViewFrm(IRedirectionPtr redirection,
                                                 TSendMailLoggerOptions options,
                                                 ILogViewShellPtr shell, QWidget* parent)
    : TSendMailLoggerViewFrame(std::move(redirection), std::move(options), std::move(shell),
                               parent) {
    // A width of 0 leaves Message at its default width.
    SetColumns({"*", "Employee #", "Message"}, {28, 90, 0});
}

void TEeUtilityLoggerViewFrm::FillItem(QTreeWidgetItem* item, const TLogState& state) {
    // The first column holds only the icon that MessageLogged sets.
    item->setText(0, QString());
    item->setText(1, QString::fromStdString(EmployeeColumnText(state)));
    item->setText(2, QString::fromStdString(MessageColumnText(state)));
}

std::optional<std::string> TGuiLogViewShell::AskSaveFileName(const std::string& proposedName) {
    // A bare name is proposed in the home folder, not in wherever the program was started.
    QString proposed = QString::fromStdString(proposedName);
    // For example, "session.txt" becomes session.txt inside the home folder, while an absolute
    // path is kept as given.
    if (QFileInfo(proposed).isRelative()) proposed = QDir::home().filePath(proposed);
    QFileDialog dialog(owner_, "Save log as...", proposed, "Text files (*.txt);;All files (*.*)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A typed name without an extension gets ".txt".
    dialog.setDefaultSuffix("txt");
    dialog.selectFile(proposed);
    // Cancel, or acceptance without a file, yields no name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void TGuiLogViewShell::OpenFile(const std::string& fileName) {
    // Opening files and showing folders go to the desktop shell created with the object.
    desktop_->OpenFile(fileName);
}

void TGuiLogViewShell::ShowInFolder(const std::string& fileName) {
    desktop_->ShowInFolder(fileName);
}
