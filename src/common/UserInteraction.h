#pragma once

#include <memory>
#include <string>

// Wait indicator: nestable; the window shows a wait window or an hourglass, task mode nothing.
class IWaitIndicator {
  public:
    virtual ~IWaitIndicator() = default;
    virtual void StartWait(const std::string& text) = 0;
    virtual void EndWait() = 0;
};

// A wait indicator that also counts steps towards a total.
class IProgressIndicator : public IWaitIndicator {
  public:
    virtual void StartProgress(const std::string& text, int total) = 0;
    virtual void Step() = 0;
    virtual void EndProgress() = 0;
};

// Counts steps on a progress indicator, if there is one, for the life of a scope.
class TProgressScope {
  public:
    TProgressScope(IProgressIndicator* progress, const std::string& text, int total)
        : progress_(progress) {
        if (progress_) progress_->StartProgress(text, total);
    }
    ~TProgressScope() {
        try {
            if (progress_) progress_->EndProgress();
        } catch (...) {  // a count that cannot be ended is no reason to stop the work
        }
    }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
    void Step() {
        if (progress_) progress_->Step();
    }

  private:
    IProgressIndicator* progress_;
};

enum class TQuestionKind { YesNo, OkCancel };

// Everything the core asks of or tells the operator. The window implements it with dialogs;
// task mode answers "yes" without asking and shows nothing; tests answer from a script.
class IUserInteraction : public IProgressIndicator {
  public:
    // True for Yes / OK.
    virtual bool Ask(TQuestionKind kind, const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
};

using IUserInteractionPtr = std::shared_ptr<IUserInteraction>;

// Unattended runs: every question is answered Yes/OK, nothing is shown.
IUserInteractionPtr CreateUnattendedInteraction();

// Keeps a wait indicator started for the life of a scope.
class TWaitScope {
  public:
    TWaitScope(IWaitIndicator& indicator, const std::string& text) : indicator_(indicator) {
        indicator_.StartWait(text);
    }
    ~TWaitScope() { indicator_.EndWait(); }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

  private:
    IWaitIndicator& indicator_;
};
