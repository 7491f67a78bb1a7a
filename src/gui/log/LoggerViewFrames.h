#pragma once

#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "common/Redirection.h"
#include "log/LogState.h"
#include "log/LoggerCore.h"
#include "log/LoggerKeeper.h"
#include "log/SendMailLogger.h"

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The list of logged messages (debug messages are not listed) with the "Details" memo below
// on the left and the "Context" memo on the right. Every item keeps a copy of the log state
// taken when its message was logged.
class TLoggerRichViewFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TLoggerRichViewFrame(QWidget* parent = nullptr);
    ~TLoggerRichViewFrame() override;
    void MessageLogged(const TLogState& state);
    int MessagesCount() const { return static_cast<int>(states_.size()); }
    QTreeWidget* List() const { return list_; }
    QPlainTextEdit* DetailsMemo() const { return details_; }
    QPlainTextEdit* ContextMemo() const { return context_; }
    // The sink that feeds this list; it outlives the frame harmlessly.
    ILoggerEventSinkPtr Sink() const;

  signals:
    void MessageAdded();

  protected:
    // Fills the item's columns; without an override the caption is the message text.
    virtual void FillItem(QTreeWidgetItem* item, const TLogState& state);
    void SetColumns(const QStringList& titles, const std::vector<int>& widths);

  private:
    void ShowSelected();
    class TSink;

    QTreeWidget* list_;
    QPlainTextEdit* details_;
    QPlainTextEdit* context_;
    std::vector<std::unique_ptr<TLogState>> states_;
    std::shared_ptr<TSink> sink_;
};

// Owns the logger keeper, built with the list as its sink: every message reaches the list.
class TCommonLoggerViewFrame : public TLoggerRichViewFrame {
    Q_OBJECT
  public:
    explicit TCommonLoggerViewFrame(QWidget* parent = nullptr);
    ~TCommonLoggerViewFrame() override;
    TCommonLoggerKeeper& Keeper() { return *keeper_; }
    ICommonLoggerPtr Logger() const { return keeper_->Logger(); }

  private:
    std::unique_ptr<TCommonLoggerKeeper> keeper_;
};

// Adds the session logs in memory and the buttons "Save log to file and open", "Send debug
// log by e-mail..." and "Pack debug log and open folder".
class TSendMailLoggerViewFrame : public TCommonLoggerViewFrame {
    Q_OBJECT
  public:
    TSendMailLoggerViewFrame(IRedirectionPtr redirection, TSendMailLoggerOptions options,
                             ILogViewShellPtr shell, QWidget* parent = nullptr);
    ~TSendMailLoggerViewFrame() override;
    TSendMailLogger& Session() { return *session_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* SendButton() const { return send_; }
    QPushButton* PackButton() const { return pack_; }
    // Errors of the buttons, after they were logged; the window shows them.
    std::function<void(std::exception_ptr)> OnError;

  private:
    void Run(const std::function<void()>& action);
    void UpdateButtons();

    ILogViewShellPtr shell_;
    std::unique_ptr<TSendMailLogger> session_;
    QPushButton* save_;
    QPushButton* send_;
    QPushButton* pack_;
};

// The variant this system uses: columns "*" (the image), "Employee #" and "Message".
class TEeUtilityLoggerViewFrm : public TSendMailLoggerViewFrame {
    Q_OBJECT
  public:
    TEeUtilityLoggerViewFrm(IRedirectionPtr redirection, TSendMailLoggerOptions options,
                            ILogViewShellPtr shell, QWidget* parent = nullptr);

  protected:
    void FillItem(QTreeWidgetItem* item, const TLogState& state) override;
};

// The desktop's log view services: the save dialog, and xdg-open for files and folders.
class TGuiLogViewShell : public ILogViewShell {
  public:
    explicit TGuiLogViewShell(QWidget* owner) : owner_(owner) {}
    std::optional<std::string> AskSaveFileName(const std::string& proposedName) override;
    void OpenFile(const std::string& fileName) override;
    void ShowInFolder(const std::string& fileName) override;

  private:
    QWidget* owner_;
    ILogViewShellPtr desktop_ = DesktopLogViewShell();
};
