#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <string>

#include "common/Cancellation.h"

class QWidget;

// Runs the window's network work (payroll and time clock calls, conversion, analysis, apply) on
// a worker thread while the window's thread keeps painting. Input to the window is refused
// meanwhile (dropped, never replayed later); closing the window cancels the work and closes it
// once the work has ended. Whatever the work needs from the window (questions, wait texts,
// counts) goes through RunOnGuiThread.
class TGuiWorker : public QObject {
    Q_OBJECT
  public:
    explicit TGuiWorker(QWidget* window);
    ~TGuiWorker() override;

    // Runs work and returns when it has ended, passing on its exception. `cancellable`: the
    // operator may stop it (it reads and sends nothing that cannot be left half done).
    // `waitText`: a line of the wait window for the whole work (none when empty). Called off
    // the window's thread (from other work), work runs in place.
    void Run(const std::function<void()>& work, bool cancellable = false,
             const std::string& waitText = {});
    bool Running() const { return depth_ > 0; }
    // The window is going: from now on work runs in place.
    void ShutDown() { shutDown_ = true; }

    // From the work: whether Cancel is offered from now on (withdrawn before sending).
    void SetCancellable(bool cancellable);
    bool Cancellable() const { return cancellable_; }
    // An operator's action around its pieces of work: Cancel, once pressed, holds until the
    // action ends, so that no later read of the action starts.
    void StartAction();
    void EndAction();
    // The Cancel button of the wait window.
    void RequestCancel();
    bool CancelRequested() const { return cancelRequested_; }
    // On the worker: raises ECancelledByOperator when Cancel was pressed and is still allowed.
    // Called at every wait text and count, so the work stops at its next step.
    void CheckCancelled() const;

  signals:
    // Whether the wait window shows Cancel.
    void CancelOffered(bool offered);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CloseWhenIdle();

    QPointer<QWidget> window_;
    int depth_ = 0;
    bool shutDown_ = false;
    int actions_ = 0;              // operator actions running (nested)
    bool closeRequested_ = false;  // the window is closed once the work has ended
    std::atomic<bool> cancellable_{false};
    std::atomic<bool> cancelRequested_{false};
};
