#pragma once

#include <memory>

#include "common/UserInteraction.h"

class TGuiWorker;

// The operator interface as work on the worker thread sees it: every call is carried out on the
// window's thread, and each wait text and count first checks whether the operator cancelled.
class TWorkerInteraction : public IUserInteraction {
  public:
    TWorkerInteraction(IUserInteraction& inner, const TGuiWorker& worker);
    // Keeps the inner interface alive as long as this one.
    TWorkerInteraction(IUserInteractionPtr inner, const TGuiWorker& worker);

    bool Ask(TQuestionKind kind, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void StartWait(const std::string& text) override;
    void EndWait() override;
    void StartProgress(const std::string& text, int total) override;
    void Step() override;
    void EndProgress() override;

  private:
    IUserInteractionPtr owned_;
    IUserInteraction& inner_;
    const TGuiWorker& worker_;
};
