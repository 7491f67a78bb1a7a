/*
 * Provides the interaction for runs with nobody present: every wait and progress call does
 * nothing, and every question is answered Yes or OK.
 */
#include "common/UserInteraction.h"

namespace {

class TUnattendedInteraction : public IUserInteraction {
public:
    void StartWait(const std::string&) override {}
    void EndWait() override {}
    void StartProgress(const std::string&, int) override {}
    void Step() override {}
    void EndProgress() override {}
    bool Ask(TQuestionKind, const std::string&) override { return true; }
    void ShowMessage(const std::string&) override {}
    void ShowError(const std::string&) override {}
};

}  // namespace

IUserInteractionPtr CreateUnattendedInteraction() {
    return std::make_shared<TUnattendedInteraction>();
}
