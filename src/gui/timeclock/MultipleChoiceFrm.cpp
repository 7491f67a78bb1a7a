/*
 * Lays out two lists, available on the left and selected on the right, with ">" and "<" buttons
 * between them, and moves highlighted items from one list to the other on a button click or a
 * double click. Setup replaces both headers and both lists' contents, and SelectedItems reads back
 * the right list's texts in its sorted order. UpdateButtons runs after each selection change, fill
 * and move, so each button is enabled only while its source list has highlighted items.
 */
#include "gui/timeclock/MultipleChoiceFrm.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TMultipleChoiceFrm::TMultipleChoiceFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("MultipleChoiceFrm");
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    availableHeader_ = new QLabel(this);
    selectedHeader_ = new QLabel(this);
    available_ = new QListWidget(this);
    available_->setObjectName("AvailableList");
    selected_ = new QListWidget(this);
    selected_->setObjectName("SelectedList");
    for (QListWidget* list : {available_, selected_}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);  // Ctrl+A highlights all
        // With sorting on, moved items take their sorted place in the target list instead of going
        // to the end.
        list->setSortingEnabled(true);
        list->setMinimumHeight(60);
        connect(list, &QListWidget::itemSelectionChanged, this, &TMultipleChoiceFrm::UpdateButtons);
    }
    add_ = new QPushButton(">", this);
    add_->setObjectName("AddButton");
    remove_ = new QPushButton("<", this);
    remove_->setObjectName("RemoveButton");
    for (QPushButton* button : {add_, remove_}) button->setFixedWidth(32);
    auto* buttons = new QVBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    layout->addWidget(availableHeader_, 0, 0);
    layout->addWidget(selectedHeader_, 0, 2);
    layout->addWidget(available_, 1, 0);
    layout->addLayout(buttons, 1, 1);
    layout->addWidget(selected_, 1, 2);
    layout->setColumnStretch(0, 1);  // the two lists share the width left by the buttons
    layout->setColumnStretch(2, 1);
    connect(add_, &QPushButton::clicked, this, [this] { MoveHighlighted(available_, selected_); });
    connect(remove_, &QPushButton::clicked, this,
            [this] { MoveHighlighted(selected_, available_); });
    connect(available_, &QListWidget::itemDoubleClicked, this,
            [this] { MoveHighlighted(available_, selected_); });
    connect(selected_, &QListWidget::itemDoubleClicked, this,
            [this] { MoveHighlighted(selected_, available_); });
    UpdateButtons();
}

void TMultipleChoiceFrm::Setup(const QString& availableHeader, const QString& selectedHeader,
                               const QStringList& available, const QStringList& selected) {
    availableHeader_->setText(availableHeader);
    selectedHeader_->setText(selectedHeader);
    available_->clear();
    selected_->clear();
    available_->addItems(available);
    selected_->addItems(selected);
    for (QListWidget* list : {available_, selected_})
        if (list->count() > 0) list->item(0)->setSelected(true);
    UpdateButtons();
}

void TMultipleChoiceFrm::ClearLists() {
    // Empty headers and lists; UpdateButtons in Setup then disables both buttons.
    Setup({}, {}, {}, {});
}

QStringList TMultipleChoiceFrm::SelectedItems() const {
    QStringList items;
    for (int i = 0; i < selected_->count(); ++i) items << selected_->item(i)->text();
    return items;
}

void TMultipleChoiceFrm::MoveHighlighted(QListWidget* from, QListWidget* to) {
    // The selection is copied before anything is taken out, because takeItem shifts rows; each
    // item's row is looked up again just before it is taken.
    const auto items = from->selectedItems();
    if (items.isEmpty()) return;
    // takeItem hands the item over from the source list and addItem gives it to the target, so the
    // same item object moves.
    for (QListWidgetItem* item : items) to->addItem(from->takeItem(from->row(item)));
    UpdateButtons();
    // Moved is emitted only when at least one item was moved.
    emit Moved();
}

void TMultipleChoiceFrm::UpdateButtons() {
    add_->setEnabled(!available_->selectedItems().isEmpty());
    remove_->setEnabled(!selected_->selectedItems().isEmpty());
}
