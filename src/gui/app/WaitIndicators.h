#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/UserInteraction.h"

class QDialog;
class QLabel;
class QPushButton;
class QStatusBar;

// The process-wide wait indicator that long operations call. Without a target it shows the
// hourglass; the main window installs the wait window combined with the hourglass. Calls from a
// worker thread are carried out on the window's thread.
IWaitIndicator& WaitIndicator();
// Replaces what the global indicator forwards to; null restores the plain hourglass.
void SetWaitIndicator(std::shared_ptr<IWaitIndicator> target);

// Sets the busy cursor on the first StartWait and restores the previous one on the last EndWait.
class THourglassIndicator : public IWaitIndicator {
  public:
    void StartWait(const std::string& text) override;
    void EndWait() override;

  private:
    int depth_ = 0;
};

// A small tool window, titled with the application title and " - Please wait", centred on the
// main window, that lists every stacked text in bold, with its count ("3 of 10") where one is
// known, and a Cancel button while cancelling is safe. Shown only while the main window is
// visible; input to the application is blocked while it is up.
class TLargeWaitIndicator : public IWaitIndicator {
  public:
    explicit TLargeWaitIndicator(QWidget* mainWindow);
    ~TLargeWaitIndicator() override;
    void StartWait(const std::string& text) override;
    void EndWait() override;
    // The count of the innermost text.
    void SetCount(int position, int total);
    // Shows or hides Cancel; OnCancel runs when it is pressed.
    void OfferCancel(bool offered);
    std::function<void()> OnCancel;
    // The lines shown, one per stacked StartWait.
    std::vector<std::string> Texts() const;
    QDialog* Window() const { return window_; }
    QPushButton* CancelButton() const { return cancel_; }

  private:
    struct TEntry {
        std::string Text;
        int Position = 0, Total = 0;
    };
    void Refresh();
    void CancelClicked();

    QPointer<QWidget> mainWindow_;
    std::vector<TEntry> entries_;
    QDialog* window_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool cancelOffered_ = false;
};

// Calls both; when the second StartWait fails the first is ended again.
class TCombinedWaitIndicator : public IWaitIndicator {
  public:
    TCombinedWaitIndicator(std::shared_ptr<IWaitIndicator> first,
                           std::shared_ptr<IWaitIndicator> second);
    void StartWait(const std::string& text) override;
    void EndWait() override;

  private:
    std::shared_ptr<IWaitIndicator> first_, second_;
};

// The status bar's progress panel: "text" filled with position, total and percentage, drawn
// over a bar whose filled part is in the highlight colours.
class TStatusBarProgress : public QWidget, public IProgressIndicator {
    Q_OBJECT
  public:
    explicit TStatusBarProgress(QWidget* parent = nullptr);
    void StartWait(const std::string& text) override;
    void EndWait() override;
    void StartProgress(const std::string& text, int total) override;
    void Step() override;
    // Several steps at once, drawn once.
    void Advance(int steps);
    void EndProgress() override;
    // The panel text for the current state ("%d of %d (%d%%)" style formats are filled with
    // position, total and percentage).
    QString PanelText() const;
    int Position() const { return position_; }
    int Total() const { return total_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void RepaintNow();

    struct TState {
        std::string Format;
        int Position, Total;
    };
    std::string format_;
    int position_ = 0;
    int total_ = 0;
    int depth_ = 0;
    std::vector<TState> outer_;  // the texts and counts the current one is nested in
};

// The window's progress indicator: StartWait/StartProgress go to the status bar and to the
// global wait indicator, Step to the status bar and the wait window's count, EndWait/EndProgress
// to both.
class TWindowProgressIndicator : public IProgressIndicator {
  public:
    TWindowProgressIndicator(TStatusBarProgress* bar,
                             std::shared_ptr<TLargeWaitIndicator> large = nullptr);
    void StartWait(const std::string& text) override;
    void EndWait() override;
    void StartProgress(const std::string& text, int total) override;
    void Step() override;
    void Advance(int steps);
    void EndProgress() override;

  private:
    QPointer<TStatusBarProgress> bar_;
    std::shared_ptr<TLargeWaitIndicator> large_;
};

// Percentage of a progress: position * 100 / total, 0 when the total is 0.
int ProgressPercent(int position, int total);
