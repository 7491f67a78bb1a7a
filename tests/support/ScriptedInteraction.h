#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/UserInteraction.h"

namespace testing_support {

// The operator, played from a script: questions are answered from a queue of expected
// answers, and everything shown or waited for is recorded for the test to inspect.
// A question with no answer queued fails loudly (std::logic_error), so a test never passes
// because of a question it did not expect.
class TScriptedInteraction : public IUserInteraction {
public:
    struct TAnswer {
        bool Yes = true;
        std::string TextPart;  // when not empty, the question must contain it
    };

    // Queues the answer to the next question; textPart, when given, must occur in it.
    void QueueAnswer(bool yes, const std::string& textPart = {});
    size_t PendingAnswers() const { return answers_.size(); }

    // Everything the code under test asked, showed or waited for, in order.
    std::vector<std::string> Questions;
    std::vector<TQuestionKind> QuestionKinds;
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;
    std::vector<std::string> Waits;     // texts of StartWait / StartProgress
    int OpenWaits = 0;                  // StartWait minus EndWait (0 when balanced)
    int Steps = 0;

    bool Ask(TQuestionKind kind, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void StartWait(const std::string& text) override;
    void EndWait() override;
    void StartProgress(const std::string& text, int total) override;
    void Step() override;
    void EndProgress() override;

private:
    std::deque<TAnswer> answers_;
};

}  // namespace testing_support
