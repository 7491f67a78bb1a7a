#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

// Two sorted multi-select lists (available, selected) with an add and a remove button between
// them. A double click moves a list's highlighted items to the other list; Ctrl+A highlights
// all. Every move emits Moved.
class TMultipleChoiceFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TMultipleChoiceFrm(QWidget* parent = nullptr);
    // Fills both lists; the first item of each is highlighted.
    void Setup(const QString& availableHeader, const QString& selectedHeader,
               const QStringList& available, const QStringList& selected);
    void ClearLists();
    QStringList SelectedItems() const;
    QListWidget* AvailableList() const { return available_; }
    QListWidget* SelectedList() const { return selected_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* RemoveButton() const { return remove_; }
    void MoveHighlighted(QListWidget* from, QListWidget* to);

  signals:
    void Moved();

  private:
    void UpdateButtons();

    QLabel* availableHeader_;
    QLabel* selectedHeader_;
    QListWidget* available_;
    QListWidget* selected_;
    QPushButton* add_;
    QPushButton* remove_;
};
