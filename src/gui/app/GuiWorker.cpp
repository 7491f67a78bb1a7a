#include "gui/app/GuiWorker.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <optional>

#include "gui/app/GuiThread.h"
#include "gui/app/WaitIndicators.h"

TGuiWorker::TGuiWorker(QWidget* window) : QObject(window), window_(window) {}

TGuiWorker::~TGuiWorker() = default;

void TGuiWorker::Run(const std::function<void()>& work, bool cancellable,
                     const std::string& waitText) {
    if (shutDown_ || !OnGuiThread() || !QCoreApplication::instance()) {
        // Nested in other work: what may not be stopped halfway is finished even when the
        // operator cancels meanwhile.
        std::optional<TCancellationHold> hold;
        if (!cancellable) hold.emplace();
        work();
        return;
    }
    const bool outermost = depth_ == 0;
    const bool wasCancellable = cancellable_;
    if (outermost) {
        if (actions_ == 0) cancelRequested_ = false;
        qApp->installEventFilter(this);
    }
    ++depth_;
    SetCancellable(cancellable);

    std::exception_ptr error;
    std::optional<TWaitScope> wait;
    if (!waitText.empty()) wait.emplace(WaitIndicator(), waitText);
    QEventLoop loop;
    QThread* thread = QThread::create([&] {
        // Every request of the work checks this before it sends and while it waits.
        TCancellationScope cancellation([this] { return cancellable_ && cancelRequested_; });
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    });
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    wait.reset();

    // Cancel pressed during a step that finished anyway: stop before the next one, unless the
    // work withdrew Cancel meanwhile (it has sent something).
    const bool cancelled = cancellable_ && cancelRequested_;
    --depth_;
    SetCancellable(depth_ > 0 && wasCancellable);
    if (outermost) {
        qApp->removeEventFilter(this);
        if (actions_ == 0) CloseWhenIdle();
    }
    // A request stopped by Cancel may end in another error on its way out: the operator
    // asked to stop, and that is all there is to say.
    if (cancelled) throw ECancelledByOperator();
    if (error) std::rethrow_exception(error);
}

void TGuiWorker::SetCancellable(bool cancellable) {
    if (cancellable_.exchange(cancellable) == cancellable) return;
    RunOnGuiThread([this, cancellable] { emit CancelOffered(cancellable); });
}

void TGuiWorker::StartAction() {
    if (actions_++ == 0) cancelRequested_ = false;
}

void TGuiWorker::EndAction() {
    if (--actions_ > 0) return;
    cancelRequested_ = false;
    CloseWhenIdle();
}

void TGuiWorker::CloseWhenIdle() {
    if (!closeRequested_ || !window_) return;
    closeRequested_ = false;
    QTimer::singleShot(0, window_, [window = window_] {
        if (window) window->close();
    });
}

void TGuiWorker::RequestCancel() {
    if (Running() && cancellable_) cancelRequested_ = true;
}

void TGuiWorker::CheckCancelled() const {
    if (!OnGuiThread()) ThrowIfCancelled();
}

bool TGuiWorker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
        case QEvent::Close:
            break;
        default:
            return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window_ || widget->window() != window_) return false;
    if (event->type() == QEvent::Close && widget == window_) {
        // The operator wants to leave: what can stop stops now, the rest is finished first.
        closeRequested_ = true;
        if (cancellable_) cancelRequested_ = true;
    }
    event->ignore();
    return true;  // dropped: the window is busy
}
