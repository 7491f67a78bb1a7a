/*
 * Passes every operator call from worker-thread code to an inner interface through RunOnGuiThread,
 * and checks the worker's cancel state around waits and counts.
 */
#include "gui/app/WorkerInteraction.h"

#include "gui/app/GuiThread.h"
#include "gui/app/GuiWorker.h"

TWorkerInteraction::TWorkerInteraction(IUserInteraction& inner, const TGuiWorker& worker)
    : inner_(inner), worker_(worker) {}

// owned_ is declared before inner_, so it is already set when inner_ is bound to *owned_.
TWorkerInteraction::TWorkerInteraction(IUserInteractionPtr inner, const TGuiWorker& worker)
    : owned_(std::move(inner)), inner_(*owned_), worker_(worker) {}

bool TWorkerInteraction::Ask(TQuestionKind kind, const std::string& text) {
    bool answer = false;
    RunOnGuiThread([&] { answer = inner_.Ask(kind, text); });
    return answer;
}

void TWorkerInteraction::ShowMessage(const std::string& text) {
    RunOnGuiThread([&] { inner_.ShowMessage(text); });
}

void TWorkerInteraction::ShowError(const std::string& text) {
    RunOnGuiThread([&] { inner_.ShowError(text); });
}

void TWorkerInteraction::StartWait(const std::string& text) {
    // Checked before opening the wait, so a cancelled run stops without showing a new text.
    worker_.CheckCancelled();
    RunOnGuiThread([&] { inner_.StartWait(text); });
}

void TWorkerInteraction::EndWait() {
    // No cancel check here, so closing a wait is not stopped by a cancel.
    RunOnGuiThread([&] { inner_.EndWait(); });
}

void TWorkerInteraction::StartProgress(const std::string& text, int total) {
    worker_.CheckCancelled();
    RunOnGuiThread([&] { inner_.StartProgress(text, total); });
}

void TWorkerInteraction::Step() {
    RunOnGuiThread([&] { inner_.Step(); });
    worker_.CheckCancelled();  // after the step: the action just done is counted
}

void TWorkerInteraction::EndProgress() {
    RunOnGuiThread([&] { inner_.EndProgress(); });
}
