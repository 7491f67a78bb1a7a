/*
 * Provides the review window that shows an export's planned actions in a read-only memo with OK
 * and Cancel, and the interaction wrapper that routes plan confirmations to it.
 * TExportConfirmInteraction::Ask sends each OkCancel question through ConfirmActionsWindow, which
 * skips blank summaries and otherwise shows the window through RunModal so tests can answer it;
 * every other call goes to the inner interface unchanged.
 */
#include "gui/export/PlannedActionConfirmationFm.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/TextUtils.h"
#include "gui/export/ModalRunner.h"

TPlannedActionConfirmationFm::TPlannedActionConfirmationFm(QWidget* owner, const QString& summary)
    : QDialog(owner) {
    setObjectName("PlannedActionConfirmationFm");
    setWindowTitle(QApplication::applicationName());
    resize(667, 582);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    top->setFixedHeight(33);
    auto* topLayout = new QHBoxLayout(top);
    auto* caption = new QLabel(" Review actions:", top);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    topLayout->addWidget(caption);
    topLayout->addStretch(1);
    layout->addWidget(top);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo");
    memo_->setReadOnly(true);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // CRLF pairs become single newlines, so each line break shows as one line end in the memo.
    memo_->setPlainText(QString(summary).replace("\r\n", "\n"));
    layout->addWidget(memo_, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(41);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addStretch(1);
    auto* ok = new QPushButton("OK", bottom);
    ok->setObjectName("OK");
    ok->setFixedSize(75, 25);
    auto* cancel = new QPushButton("Cancel", bottom);
    cancel->setObjectName("Cancel");
    cancel->setFixedSize(75, 25);
    bottomLayout->addWidget(ok);
    bottomLayout->addWidget(cancel);
    layout->addWidget(bottom);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPlannedActionConfirmationFm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        const QRect outer = owner->window()->frameGeometry();
        // Centred on the owner's top-level frame once shown; e.g. a 667x582 window over a frame
        // centred at (800,500) moves to (467,209).
        move(outer.center() - QPoint(width() / 2, height() / 2));
    }
}

void TPlannedActionConfirmationFm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Brings the window to the front whenever it becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) raise();
}

bool ConfirmActionsWindow(QWidget* owner, const std::string& summary) {
    if (Trim(summary).empty()) return true;
    TPlannedActionConfirmationFm window(owner, QString::fromStdString(summary));
    return RunModal(window) == QDialog::Accepted;
}

TExportConfirmInteraction::TExportConfirmInteraction(QWidget* owner, IUserInteraction& inner)
    : owner_(owner), inner_(inner) {}

bool TExportConfirmInteraction::Ask(TQuestionKind kind, const std::string& text) {
    // Only OkCancel questions open the review window; YesNo and other kinds are asked through the
    // inner interface.
    if (kind == TQuestionKind::OkCancel) return ConfirmActionsWindow(owner_, text);
    return inner_.Ask(kind, text);
}
