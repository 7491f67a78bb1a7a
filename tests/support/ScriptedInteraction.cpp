/*
 * Plays the operator in tests. Ask takes answers from a queue in first-in, first-out order and
 * checks each question's text. Every other call is recorded in the public vectors and counters.
 */
#include "support/ScriptedInteraction.h"

#include <stdexcept>

namespace testing_support {

void TScriptedInteraction::QueueAnswer(bool yes, const std::string& textPart) {
    answers_.push_back(TAnswer{yes, textPart});
}

// The question is recorded before the checks, so even one that throws appears in Questions. The
// answer is removed before the text check, so a mismatch still uses it up.
bool TScriptedInteraction::Ask(TQuestionKind kind, const std::string& text) {
    Questions.push_back(text);
    QuestionKinds.push_back(kind);
    if (answers_.empty()) throw std::logic_error("Unexpected question: " + text);
    TAnswer answer = answers_.front();
    answers_.pop_front();
    if (!answer.TextPart.empty() && text.find(answer.TextPart) == std::string::npos)
        throw std::logic_error("Question \"" + text + "\" does not contain \"" +
                               answer.TextPart + "\"");
    return answer.Yes;
}

void TScriptedInteraction::ShowMessage(const std::string& text) { Messages.push_back(text); }

void TScriptedInteraction::ShowError(const std::string& text) { Errors.push_back(text); }

void TScriptedInteraction::StartWait(const std::string& text) {
    Waits.push_back(text);
    ++OpenWaits;
}

void TScriptedInteraction::EndWait() { --OpenWaits; }

// Progress shares Waits and OpenWaits with plain waits, and the total is ignored.
void TScriptedInteraction::StartProgress(const std::string& text, int) {
    Waits.push_back(text);
    ++OpenWaits;
}

void TScriptedInteraction::Step() { ++Steps; }

void TScriptedInteraction::EndProgress() { --OpenWaits; }

}  // namespace testing_support
