#include "gui/app/GuiInteraction.h"

#include <QApplication>
#include <QMessageBox>

#include "common/Exceptions.h"

TGuiInteraction::TGuiInteraction(QWidget* owner, std::shared_ptr<IProgressIndicator> progress)
    : owner_(owner), progress_(std::move(progress)) {}

bool TGuiInteraction::Ask(TQuestionKind kind, const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (kind == TQuestionKind::YesNo)
        return QMessageBox::question(owner_, QApplication::applicationName(), message,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    return QMessageBox::question(owner_, QApplication::applicationName(), message,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void TGuiInteraction::ShowMessage(const std::string& text) {
    QMessageBox::information(owner_, QApplication::applicationName(),
                             QString::fromStdString(text));
}

void TGuiInteraction::ShowError(const std::string& text) {
    QMessageBox::critical(owner_, QApplication::applicationName(), QString::fromStdString(text));
}

void TGuiInteraction::StartWait(const std::string& text) { progress_->StartWait(text); }
void TGuiInteraction::EndWait() { progress_->EndWait(); }
void TGuiInteraction::StartProgress(const std::string& text, int total) {
    progress_->StartProgress(text, total);
}
void TGuiInteraction::Step() { progress_->Step(); }
void TGuiInteraction::EndProgress() { progress_->EndProgress(); }

void ShowApplicationError(IUserInteraction& ui, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbortSilent&) {
    } catch (const std::exception& e) {
        ui.ShowError(e.what());
    } catch (...) {
        ui.ShowError("Unknown error");
    }
}
