/*
 * Binds push buttons to actions, and strips mnemonic ampersands from captions.
 */
#include "gui/app/ActionButton.h"

#include <QAction>
#include <QPushButton>

QPushButton* ActionButton(QAction* action, QWidget* parent) {
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(action->objectName() + "Button");
    button->setMinimumWidth(100);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // The button is the connection's context object, so the connection ends when the button is
    // destroyed.
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setEnabled(action->isEnabled());
        button->setText(action->text());
    });
    return button;
}

QString PlainCaption(const QString& caption) {
    QString plain;
    for (int i = 0; i < caption.size(); ++i) {
        // An ampersand skips ahead to the next character, so "&&" keeps one "&" and a trailing "&"
        // is kept as it is.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}
