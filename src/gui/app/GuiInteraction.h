#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <memory>

#include "common/UserInteraction.h"

// The operator interface of window mode: questions and messages in message boxes on the main
// window, waits and progress through the given indicator (the window's).
class TGuiInteraction : public IUserInteraction {
  public:
    TGuiInteraction(QWidget* owner, std::shared_ptr<IProgressIndicator> progress);
    bool Ask(TQuestionKind kind, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void StartWait(const std::string& text) override;
    void EndWait() override;
    void StartProgress(const std::string& text, int total) override;
    void Step() override;
    void EndProgress() override;

  private:
    QPointer<QWidget> owner_;
    std::shared_ptr<IProgressIndicator> progress_;
};

// The application's error display: shows the message of the exception through the operator
// interface; a silent abort shows nothing.
void ShowApplicationError(IUserInteraction& ui, std::exception_ptr error);
