#pragma once

#include <QWidget>

class QButtonGroup;
class QRadioButton;

// The group "Pay rates": one radio item per rate import value (0 to 3).
class TRateImportOptionFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TRateImportOptionFrm(QWidget* parent = nullptr);
    void Clear();  // selects nothing
    void SetValue(int value);
    // The selected value; nothing selected is a programming error.
    int GetValue() const;
    bool HasValue() const;
    QRadioButton* Item(int value) const;

  signals:
    void Changed();

  private:
    QButtonGroup* group_;
};
