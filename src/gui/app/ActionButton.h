#pragma once

#include <QString>

class QAction;
class QPushButton;
class QWidget;

// A push button for an action: shows the action's caption with its mnemonic, follows its
// caption and enabled state, and triggers it. Named after the action with "Button".
QPushButton* ActionButton(QAction* action, QWidget* parent);

// A caption without its mnemonic marks ("&Run import" -> "Run import"; "&&" is one "&").
QString PlainCaption(const QString& caption);
