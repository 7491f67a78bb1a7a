/*
 * Turns the window's operator interface into modal message dialogs on the owner window. Each
 * question or message is wrapped in a TMessageDialog and shown through DialogEngine with a fitting
 * button set. Waits and progress go unchanged to the shared progress indicator.
 * ShowApplicationError turns a stored exception back into text for any IUserInteraction.
 */
#include "gui/app/GuiInteraction.h"

#include <QApplication>
#include <QDialog>

#include "common/Exceptions.h"
#include "gui/app/Dialogs.h"

TGuiInteraction::TGuiInteraction(QWidget* owner, std::shared_ptr<IProgressIndicator> progress)
    : owner_(owner), progress_(std::move(progress)) {}

namespace {
bool ShowMessageDialog(QWidget* owner, const QString& caption, const std::string& text,
                       TDialogButtons buttons) {
    TMessageDialog dialog(caption, QString::fromStdString(text));
    // Only OK, or Yes, which counts as OK, gives true; Cancel, No or closing the dialog leaves the
    // result at Rejected and gives false.
    return DialogEngine(&dialog, owner, false, buttons).ModalResult == QDialog::Accepted;
}
}  // namespace

bool TGuiInteraction::Ask(TQuestionKind kind, const std::string& text) {
    // A YesNo question gets Yes and No buttons; every other kind gets OK and Cancel.
    return ShowMessageDialog(
        owner_, "Confirm", text,
        kind == TQuestionKind::YesNo ? TDialogButtons::YesNo : TDialogButtons::OkCancel);
}

void TGuiInteraction::ShowMessage(const std::string& text) {
    ShowMessageDialog(owner_, QApplication::applicationName(), text, TDialogButtons::OkOnly);
}

void TGuiInteraction::ShowError(const std::string& text) {
    ShowMessageDialog(owner_, "Error", text, TDialogButtons::OkOnly);
}

void TGuiInteraction::StartWait(const std::string& text) {
    progress_->StartWait(text);
}
void TGuiInteraction::EndWait() {
    progress_->EndWait();
}
void TGuiInteraction::StartProgress(const std::string& text, int total) {
    progress_->StartProgress(text, total);
}
void TGuiInteraction::Step() {
    progress_->Step();
}
void TGuiInteraction::EndProgress() {
    progress_->EndProgress();
}

void ShowApplicationError(IUserInteraction& ui, std::exception_ptr error) {
    try {
        // Rethrowing is how the stored exception's type is tested; EAbortSilent is caught first,
        // so it shows nothing even where it would also match std::exception.
        std::rethrow_exception(error);
    } catch (const EAbortSilent&) {
    } catch (const std::exception& e) {
        ui.ShowError(e.what());
    } catch (...) {
        ui.ShowError("Unknown error");
    }
}
