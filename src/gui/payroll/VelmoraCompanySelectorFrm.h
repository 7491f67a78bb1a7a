#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <string>

class QTimer;
class TVelData;
class TMemTable;

// A drop-down list that reports the opening and closing of its list, with type-ahead search:
// the letters typed in a row find the first entry that contains them anywhere (number or
// name). In the open list the entry is highlighted; in the closed one it is chosen once the
// operator pauses.
class TLookupCombo : public QComboBox {
    Q_OBJECT
  public:
    explicit TLookupCombo(QWidget* parent = nullptr);
    void showPopup() override;
    void hidePopup() override;
    bool PopupOpen() const { return open_; }
    // The text searched so far (reset after a pause).
    const QString& SearchText() const { return search_; }
    void SetChooseDelay(int milliseconds);

  signals:
    void PopupOpened();
    void PopupClosed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The entry for one more typed text, or -1.
    int Search(const QString& typed);

    bool open_ = false;
    QString search_;
    QElapsedTimer lastKey_;
    QTimer* choose_;
};

// The client and company drop-down lists over TMP_CL and TMP_CO. Browsing in an open list
// fetches nothing: the payroll data's row reactions are off while a list is open, and the
// final choice is handled once when it closes.
class TVelmoraCompanySelectorFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TVelmoraCompanySelectorFrm(QWidget* parent = nullptr);
    ~TVelmoraCompanySelectorFrm() override;
    void Init(TVelData& data);
    // One column "Number and name" instead of the name and the number.
    void ShowBothNumberAndName();
    void UpdateLists();
    TLookupCombo* ClientList() const { return clients_; }
    TLookupCombo* CompanyList() const { return companies_; }
    // Errors of the payroll data's reactions to a choice (a client's tables failing to load);
    // the window logs and shows them.
    std::function<void(std::exception_ptr)> OnError;

  private:
    struct TList {
        TLookupCombo* Combo;
        std::string Table, Key, NameField, NumberField, BothField;
    };
    void Fill(TList& list);
    void Choose(TList& list, int index);
    void Guarded(const std::function<void()>& action);

    TVelData* data_ = nullptr;
    bool showBoth_ = false;
    TList client_, company_;
    TLookupCombo* clients_;
    TLookupCombo* companies_;
};
