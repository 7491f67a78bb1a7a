/*
 * Wraps a TDialogBase frame in a modal dialog with an optional "never show again" box and a row of
 * buttons, and provides a plain message frame. DialogEngine builds a TDialogHolder, runs it, and
 * hands the frame back without a parent. While it runs, the frame's StateChanged signal re-enables
 * OK or Yes from CanClose, and accept asks CanClose and then BeforeCloseOk before closing.
 */
#include "gui/app/Dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

TDialogHolder::TDialogHolder(TDialogBase* dialog, QWidget* owner, bool showNeverAgain,
                             TDialogButtons buttons)
    : QDialog(owner), dialog_(dialog) {
    setObjectName("DialogHolder");
    setWindowTitle(dialog->Caption());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kMargin);
    // The holder parents the frame only while it runs; DialogEngine releases it afterwards.
    dialog->setParent(this);
    layout->addWidget(dialog, 1);
    auto* bottom = new QHBoxLayout();
    if (showNeverAgain) {
        neverAgain_ = new QCheckBox("Never show again", this);
        neverAgain_->setObjectName("NeverShowAgain");
        bottom->addWidget(neverAgain_);
    }
    bottom->addStretch(1);
    buttons_ = new QDialogButtonBox(this);
    if (buttons == TDialogButtons::YesNo) {
        buttons_->addButton(QDialogButtonBox::Yes);
        // No is the default button, so Enter answers No.
        buttons_->addButton(QDialogButtonBox::No)->setDefault(true);
    } else {
        buttons_->addButton(QDialogButtonBox::Ok)->setDefault(true);
        if (buttons == TDialogButtons::OkCancel) buttons_->addButton(QDialogButtonBox::Cancel);
    }
    bottom->addWidget(buttons_);
    layout->addLayout(bottom);
    connect(buttons_, &QDialogButtonBox::accepted, this, &TDialogHolder::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &TDialogHolder::reject);
    connect(dialog, &TDialogBase::StateChanged, this, &TDialogHolder::UpdateOk);
    // Called once here so the buttons match the frame's first state before any StateChanged
    // arrives.
    UpdateOk();
    adjustSize();
}

bool TDialogHolder::NeverShowAgain() const {
    return neverAgain_ && neverAgain_->isChecked();
}

void TDialogHolder::accept() {
    // BeforeCloseOk is reached only when CanClose holds. Either refusal leaves the dialog open,
    // while Cancel and No bypass both checks.
    if (!dialog_->CanClose() || !dialog_->BeforeCloseOk()) return;
    QDialog::accept();
}

void TDialogHolder::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        // Centres on the owner's whole top-level window frame, not on the owner widget itself.
        QRect outer = owner->window()->frameGeometry();
        move(outer.center() - QPoint(width() / 2, height() / 2));
    }
    if (QWidget* first = dialog_->FirstFocusControl()) first->setFocus();
}

void TDialogHolder::UpdateOk() {
    for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Yes})
        if (QPushButton* ok = buttons_->button(which)) ok->setEnabled(dialog_->CanClose());
}

TDialogResult DialogEngine(TDialogBase* dialog, QWidget* owner, bool showNeverAgain,
                           TDialogButtons buttons) {
    TDialogHolder holder(dialog, owner, showNeverAgain, buttons);
    TDialogResult result;
    result.ModalResult = holder.exec();
    result.NeverShowAgain = holder.NeverShowAgain();
    // Removing the parent before the holder goes out of scope keeps the holder's destruction from
    // deleting the frame.
    dialog->setParent(nullptr);  // the caller owns the frame
    return result;
}

TMessageDialog::TMessageDialog(const QString& caption, const QString& message, QWidget* parent)
    : TDialogBase(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(message, this);
    label_->setObjectName("MessageText");
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setMinimumWidth(360);
    // A long message (every problem of a refused import, say) scrolls within the screen
    // instead of growing the dialog, and its buttons, past it.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Three fifths of the screen's available height limits the label, or 480 pixels when no screen
    // is known.
    const int most = screen ? screen->availableGeometry().height() * 3 / 5 : 480;
    const int width = std::max(360, label_->sizeHint().width());
    // The height the wrapped text needs at this width decides between a plain label and a scroll
    // area.
    const int needed = label_->heightForWidth(width);
    if (needed <= most) {
        layout->addWidget(label_);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("MessageScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // a list reads from its left edge
    scroll->setWidget(label_);
    // The scroll area is at least 560 wide plus the vertical scroll bar, and at least as tall as
    // the limit.
    scroll->setMinimumSize(std::max(width, 560) + scroll->verticalScrollBar()->sizeHint().width(),
                           most);
    layout->addWidget(scroll);
}

QString TMessageDialog::Message() const {
    return label_->text();
}
