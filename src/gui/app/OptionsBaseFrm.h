#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QComboBox;

// The base of every settings frame: a change made by the operator in a control of the frame
// emits ChangedByUser, except while the frame fills its controls itself (the update flag).
class TOptionsBaseFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TOptionsBaseFrm(QWidget* parent = nullptr) : QWidget(parent) {}
    void DoChangeByUser();
    bool Updating() const { return updating_ > 0; }

  signals:
    void ChangedByUser();

  protected:
    // Each watched control reports its changes through DoChangeByUser.
    void Watch(QLineEdit* edit);
    void Watch(QAbstractButton* button);
    void Watch(QComboBox* combo);

    // Suppresses the change notification for the life of a scope.
    class TUpdateScope {
      public:
        explicit TUpdateScope(TOptionsBaseFrm& frame) : frame_(frame) { ++frame_.updating_; }
        ~TUpdateScope() { --frame_.updating_; }
        TUpdateScope(const TUpdateScope&) = delete;
        TUpdateScope& operator=(const TUpdateScope&) = delete;

      private:
        TOptionsBaseFrm& frame_;
    };

  private:
    int updating_ = 0;
};

// A password edit that does not hand the stored password to the widget: SetPassword shows as
// many masked characters as the password has; GetPassword returns what the operator typed, or
// the kept password when the masked run is untouched.
class TPasswordEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TPasswordEdit(QWidget* parent = nullptr);
    std::string GetPassword() const;
    void SetPassword(const std::string& password);

  private:
    std::string kept_;
};
