/*
 * Shows the operator that work is going on, in three ways that can be stacked: a busy cursor, a
 * modal wait window that lists nested wait texts with counts and an optional Cancel, and a
 * status-bar panel that fills as a count advances. A process-wide indicator sends each StartWait
 * and EndWait, through RunOnGuiThread, to an installed target or to its own hourglass. Each
 * indicator keeps a depth or a stack, so every StartWait needs one EndWait, with inner ones ending
 * before outer ones. Drawing is forced at once and pending non-input events are run, because the
 * thread drawing may go straight back to blocking work.
 */
#include "gui/app/WaitIndicators.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "gui/app/GuiThread.h"

namespace {

// Forwards to the installed target, or to the hourglass when there is none.
class TGlobalWaitIndicator : public IWaitIndicator {
  public:
    void StartWait(const std::string& text) override {
        RunOnGuiThread([&] { Current().StartWait(text); });
    }
    void EndWait() override {
        RunOnGuiThread([&] { Current().EndWait(); });
    }
    void SetTarget(std::shared_ptr<IWaitIndicator> target) { target_ = std::move(target); }

  private:
    // Chosen anew on every call, from whatever SetTarget last stored.
    IWaitIndicator& Current() { return target_ ? *target_ : hourglass_; }
    THourglassIndicator hourglass_;
    std::shared_ptr<IWaitIndicator> target_;
};

TGlobalWaitIndicator& Global() {
    // Built on first use; C++ guarantees a single construction even if the first calls race.
    static TGlobalWaitIndicator indicator;  // the user-interface thread's
    return indicator;
}

void PumpPaintEvents() {
    // Runs pending events other than clicks and keys, so a window drawn during blocking work
    // appears at once while the operator still cannot act on it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The wait window stays until the work ends: closing it (title bar, Escape) means Cancel. It has
// no minimise or maximise button and stays centred over the main window when that moves.
class TWaitWindow : public QDialog {
  public:
    TWaitWindow(QWidget* parent, std::function<void()> onClose)
        : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
          onClose_(std::move(onClose)) {
        // Watching the parent lets eventFilter recentre this window when the main window moves or
        // is resized; parent is dereferenced here, so it must not be null.
        parent->installEventFilter(this);
    }
    // Escape and other rejects go to onClose_ instead of hiding the dialog, so the window stays
    // until the work ends.
    void reject() override { onClose_(); }
    void CenterOverParent() {
        if (!parentWidget()) return;
        const QRect outer = parentWidget()->frameGeometry();
        // Example: a parent frame from x 100 and 800 wide has its centre near x 500, so a 320-wide
        // window moves to about x 340.
        move(outer.center() - QPoint(width() / 2, height() / 2));
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event keeps the window open; the close only becomes a cancel request.
        event->ignore();
        onClose_();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            CenterOverParent();
        // Returning false lets the main window handle its own move and resize as usual.
        return false;
    }

  private:
    std::function<void()> onClose_;
};

}  // namespace

IWaitIndicator& WaitIndicator() {
    return Global();
}

void SetWaitIndicator(std::shared_ptr<IWaitIndicator> target) {
    Global().SetTarget(std::move(target));
}

void THourglassIndicator::StartWait(const std::string&) {
    // Only the outermost StartWait sets the cursor, so Qt's override-cursor stack gets one entry
    // however deep the nesting; three nested waits set it once, and the third EndWait restores it.
    if (depth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void THourglassIndicator::EndWait() {
    // An EndWait without a StartWait is ignored instead of taking the depth below zero and popping
    // a cursor set elsewhere.
    if (depth_ == 0) return;
    if (--depth_ == 0) QApplication::restoreOverrideCursor();
}

TLargeWaitIndicator::TLargeWaitIndicator(QWidget* mainWindow) : mainWindow_(mainWindow) {}

TLargeWaitIndicator::~TLargeWaitIndicator() {
    delete window_;
}

void TLargeWaitIndicator::StartWait(const std::string& text) {
    // Recorded even when no window is made because the main window is hidden, so EndWait stays
    // balanced.
    entries_.push_back({text});
    // The window is made by the first StartWait that finds the main window visible; later ones
    // only add lines.
    if (!window_ && mainWindow_ && mainWindow_->isVisible()) {
        // Closing the window cancels only while Cancel is offered and still enabled, so a second
        // close after a first cancel does nothing.
        window_ = new TWaitWindow(mainWindow_, [this] {
            if (cancelOffered_ && cancel_ && cancel_->isEnabled()) CancelClicked();
        });
        window_->setObjectName("WaitWindow");
        window_->setWindowTitle(QApplication::applicationName() + " - Please wait");
        window_->setWindowModality(Qt::ApplicationModal);  // no input meanwhile
        auto* layout = new QVBoxLayout(window_);
        label_ = new QLabel(window_);
        QFont font = label_->font();
        font.setBold(true);
        label_->setFont(font);
        label_->setAlignment(Qt::AlignCenter);
        label_->setMinimumWidth(320);
        layout->addWidget(label_);
        cancel_ = new QPushButton("Cancel", window_);
        cancel_->setObjectName("WaitCancelButton");
        // The button is always created but follows the flag OfferCancel stored, even when that was
        // set before the window existed.
        cancel_->setVisible(cancelOffered_);
        QObject::connect(cancel_, &QPushButton::clicked, window_, [this] { CancelClicked(); });
        layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    }
    Refresh();
}

void TLargeWaitIndicator::SetCount(int position, int total) {
    // With no open wait there is no entry to count on, so the call is dropped; the count goes to
    // the innermost entry only, and outer lines keep theirs.
    if (entries_.empty()) return;
    entries_.back().Position = position;
    entries_.back().Total = total;
    Refresh();
}

void TLargeWaitIndicator::OfferCancel(bool offered) {
    // Stored before the check, so a window made later picks it up.
    cancelOffered_ = offered;
    if (!cancel_) return;
    // Undoes the disabled "Cancelling..." state that CancelClicked left, so a newly offered Cancel
    // can be used again.
    cancel_->setText("Cancel");
    cancel_->setEnabled(true);
    cancel_->setVisible(offered);
    Refresh();
}

void TLargeWaitIndicator::CancelClicked() {
    // Disabled before OnCancel runs, so a repeated click or close cannot start it twice for one
    // request.
    cancel_->setEnabled(false);
    cancel_->setText("Cancelling...");
    if (OnCancel) OnCancel();
}

std::vector<std::string> TLargeWaitIndicator::Texts() const {
    std::vector<std::string> lines;
    for (const TEntry& entry : entries_) {
        // Example: text "Loading employees" with Position 3 and Total 10 gives "Loading employees:
        // 3 of 10"; a Total of 0 shows the text alone.
        if (entry.Total > 0)
            lines.push_back(entry.Text + ": " + std::to_string(entry.Position) + " of " +
                            std::to_string(entry.Total));
        else
            lines.push_back(entry.Text);
    }
    return lines;
}

void TLargeWaitIndicator::EndWait() {
    // Surplus EndWait calls are ignored.
    if (entries_.empty()) return;
    entries_.pop_back();
    if (entries_.empty()) {
        // The last EndWait destroys the window and clears the child pointers that died with it, so
        // the next StartWait builds a fresh one.
        delete window_;
        window_ = nullptr;
        label_ = nullptr;
        cancel_ = nullptr;
        // Lets the area the window covered be repainted right away.
        PumpPaintEvents();
        return;
    }
    Refresh();
}

void TLargeWaitIndicator::Refresh() {
    // Nothing to draw while no window exists; the entries still change.
    if (!window_) return;
    QStringList lines;
    for (const std::string& text : Texts()) lines << QString::fromStdString(text);
    label_->setText(lines.join('\n'));
    // Resized to the new text first, so the centring uses the new size.
    window_->adjustSize();
    static_cast<TWaitWindow*>(window_)->CenterOverParent();
    if (!window_->isVisible()) window_->show();
    // Painted synchronously and then pumped, since the thread may return straight to blocking
    // work.
    window_->repaint();
    PumpPaintEvents();
}

TCombinedWaitIndicator::TCombinedWaitIndicator(std::shared_ptr<IWaitIndicator> first,
                                               std::shared_ptr<IWaitIndicator> second)
    : first_(std::move(first)), second_(std::move(second)) {}

void TCombinedWaitIndicator::StartWait(const std::string& text) {
    first_->StartWait(text);
    try {
        second_->StartWait(text);
    } catch (...) {
        // When the second fails, the first is ended again so both depths stay equal, and the error
        // is passed on.
        first_->EndWait();
        throw;
    }
}

void TCombinedWaitIndicator::EndWait() {
    // Ends in reverse order to StartWait, so the one started last closes first.
    second_->EndWait();
    first_->EndWait();
}

int ProgressPercent(int position, int total) {
    // Multiplied in 64 bits because 30,000,000 * 100 would overflow int. The result is truncated,
    // so 3 of 8 gives 37, and a zero total gives 0 instead of dividing by zero.
    return total == 0 ? 0 : static_cast<int>(static_cast<long long>(position) * 100 / total);
}

TStatusBarProgress::TStatusBarProgress(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusBarProgress");
    setMinimumHeight(fontMetrics().height() + 6);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TStatusBarProgress::StartWait(const std::string& text) {
    // A plain wait is a progress with total 0: the text shows, the bar stays empty and every %d
    // shows 0.
    StartProgress(text, 0);
}

void TStatusBarProgress::EndWait() {
    EndProgress();
}

void TStatusBarProgress::StartProgress(const std::string& text, int total) {
    // When a progress is already running, its text and count are saved so EndProgress can bring
    // them back; the new one starts from 0.
    if (depth_++ > 0) outer_.push_back({format_, position_, total_});
    format_ = text;
    position_ = 0;
    total_ = total;
    RepaintNow();
}

void TStatusBarProgress::Step() {
    Advance(1);
}

void TStatusBarProgress::Advance(int steps) {
    // Position may pass total; paintEvent clamps the fill, while PanelText shows the raw numbers.
    position_ += steps;
    RepaintNow();
}

void TStatusBarProgress::EndProgress() {
    // The depth never goes below zero, so extra calls only clear the panel.
    if (depth_ > 0) --depth_;
    // Back at the outermost level, or with nothing saved, the panel is cleared entirely.
    if (depth_ == 0 || outer_.empty()) {
        outer_.clear();
        format_.clear();
        position_ = total_ = 0;
    } else {
        // A wait inside a count (a payroll query during a comparison) gives the count back.
        format_ = outer_.back().Format;
        position_ = outer_.back().Position;
        total_ = outer_.back().Total;
        outer_.pop_back();
    }
    RepaintNow();
}

QString TStatusBarProgress::PanelText() const {
    // Each "%d" takes the next of position, total and percentage; "%%" is one percent sign.
    const int values[] = {position_, total_, ProgressPercent(position_, total_)};
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format_.size(); ++i) {
        // Example: format "Employees %d of %d (%d%%)" at 3 of 8 gives "Employees 3 of 8 (37%)"; a
        // fourth %d and a lone trailing % are copied as written.
        if (format_[i] == '%' && i + 1 < format_.size()) {
            if (format_[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format_[i + 1] == 'd' && next < 3) {
                out += std::to_string(values[next++]);
                ++i;
                continue;
            }
        }
        out += format_[i];
    }
    return QString::fromStdString(out);
}

void TStatusBarProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QString text = PanelText();
    const QRect all = rect();
    // The fill follows the clamped position: a 200-pixel panel at 3 of 8 fills 75 pixels, and with
    // a total of 0 nothing fills.
    const int filled = total_ > 0 ? static_cast<int>(static_cast<long long>(all.width()) *
                                                     std::min(position_, total_) / total_)
                                  : 0;
    const QRect done(all.left(), all.top(), filled, all.height());
    const QRect rest(all.left() + filled, all.top(), all.width() - filled, all.height());
    const QRect textRect = all.adjusted(4, 0, -4, 0);
    // The text is drawn twice under different clips, in normal colours over the unfilled part and
    // in highlight colours over the filled part, so each letter stays readable on either side of
    // the bar's edge; restore drops the first clip.
    painter.save();
    painter.setClipRect(rest);
    painter.fillRect(rest, palette().window());
    painter.setPen(palette().windowText().color());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
    if (filled > 0) {
        painter.setClipRect(done);
        painter.fillRect(done, palette().highlight());
        painter.setPen(palette().highlightedText().color());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void TStatusBarProgress::RepaintNow() {
    // repaint draws synchronously, unlike update, so the panel changes even though this thread
    // then keeps working.
    repaint();
    PumpPaintEvents();
}

TWindowProgressIndicator::TWindowProgressIndicator(TStatusBarProgress* bar,
                                                   std::shared_ptr<TLargeWaitIndicator> large)
    : bar_(bar), large_(std::move(large)) {}

void TWindowProgressIndicator::StartWait(const std::string& text) {
    // The bar is held through a QPointer, so a destroyed status bar is skipped while the global
    // indicator still gets the call.
    if (bar_) bar_->StartWait(text);
    WaitIndicator().StartWait(text);
}

void TWindowProgressIndicator::EndWait() {
    if (bar_) bar_->EndWait();
    WaitIndicator().EndWait();
}

void TWindowProgressIndicator::StartProgress(const std::string& text, int total) {
    if (bar_) bar_->StartProgress(text, total);
    // A count also opens a global wait, so the wait window lists its text; SetCount then puts 0 of
    // total on the innermost entry of large_, which is this text when the global indicator
    // forwards to that same window.
    WaitIndicator().StartWait(text);
    if (large_) large_->SetCount(0, total);
}

void TWindowProgressIndicator::Step() {
    Advance(1);
}

void TWindowProgressIndicator::Advance(int steps) {
    if (!bar_) return;
    bar_->Advance(steps);
    // Position and total are read back from the bar after its own nesting, so the wait window
    // shows the bar's numbers; without a bar the step is dropped and the window's count is not
    // updated.
    if (large_) large_->SetCount(bar_->Position(), bar_->Total());
}

void TWindowProgressIndicator::EndProgress() {
    if (bar_) bar_->EndProgress();
    WaitIndicator().EndWait();
}
