#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

class QCheckBox;
class QDialogButtonBox;
class QLabel;

// A dialog's content: a frame with a caption, a test whether it may close (it enables OK), a
// test run before closing on OK, and its first focusable control.
class TDialogBase : public QWidget {
    Q_OBJECT
  public:
    explicit TDialogBase(QWidget* parent = nullptr) : QWidget(parent) {}
    virtual QString Caption() const { return windowTitle(); }
    virtual bool CanClose() const { return true; }
    // Runs when the operator presses OK; false keeps the dialog open.
    virtual bool BeforeCloseOk() { return true; }
    virtual QWidget* FirstFocusControl() { return nullptr; }

  signals:
    // The frame's content changed: the holder evaluates CanClose again.
    void StateChanged();
};

// The buttons under a dialog: OK and Cancel, OK alone, or Yes and No (Yes counts as OK).
enum class TDialogButtons { OkCancel, OkOnly, YesNo };

// The modal window that holds a dialog frame: centred on its owner, the frame placed with a
// margin of 6 pixels on each side, OK and Cancel buttons and an optional "Never show again"
// check box. It sizes itself to the frame plus the margins.
class TDialogHolder : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kMargin = 6;
    TDialogHolder(TDialogBase* dialog, QWidget* owner, bool showNeverAgain,
                  TDialogButtons buttons = TDialogButtons::OkCancel);
    bool NeverShowAgain() const;
    TDialogBase* Dialog() const { return dialog_; }
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void UpdateOk();

    TDialogBase* dialog_;
    QCheckBox* neverAgain_ = nullptr;
    QDialogButtonBox* buttons_;
};

struct TDialogResult {
    int ModalResult = QDialog::Rejected;  // QDialog::Accepted for OK
    bool NeverShowAgain = false;
};

// Shows the dialog modally in a holder window on the owner and reports the result.
TDialogResult DialogEngine(TDialogBase* dialog, QWidget* owner, bool showNeverAgain = false,
                           TDialogButtons buttons = TDialogButtons::OkCancel);

// One centred, word-wrapped message.
class TMessageDialog : public TDialogBase {
    Q_OBJECT
  public:
    TMessageDialog(const QString& caption, const QString& message, QWidget* parent = nullptr);
    QString Message() const;

  private:
    QLabel* label_;
};
