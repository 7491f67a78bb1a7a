#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "common/UserInteraction.h"

class QPlainTextEdit;

// "Review actions:": the summary of the planned actions in a read-only memo with OK and Cancel.
class TPlannedActionConfirmationFm : public QDialog {
    Q_OBJECT
  public:
    TPlannedActionConfirmationFm(QWidget* owner, const QString& summary);
    QPlainTextEdit* Memo() const { return memo_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QPlainTextEdit* memo_;
};

// Shows the summary for confirmation over owner: yes for OK, no for Cancel or any other way of
// closing. An empty (blank) summary is confirmed at once without a window.
bool ConfirmActionsWindow(QWidget* owner, const std::string& summary);

// The operator interface of an interactive export: forwards everything to the window's
// interface, except the OK/Cancel confirmation of the plan, which shows the review window.
class TExportConfirmInteraction : public IUserInteraction {
  public:
    TExportConfirmInteraction(QWidget* owner, IUserInteraction& inner);
    bool Ask(TQuestionKind kind, const std::string& text) override;
    void ShowMessage(const std::string& text) override { inner_.ShowMessage(text); }
    void ShowError(const std::string& text) override { inner_.ShowError(text); }
    void StartWait(const std::string& text) override { inner_.StartWait(text); }
    void EndWait() override { inner_.EndWait(); }
    void StartProgress(const std::string& text, int total) override {
        inner_.StartProgress(text, total);
    }
    void Step() override { inner_.Step(); }
    void EndProgress() override { inner_.EndProgress(); }

  private:
    QWidget* owner_;
    IUserInteraction& inner_;
};
