#pragma once

#include <functional>

#include "gui/app/OptionsBaseFrm.h"
#include "mail/SmtpConfig.h"

class QCheckBox;
class QPushButton;
class IUserInteraction;

// "Email configuration": the mail account with which task runs report, and "Test", which sends
// a test message with what the frame holds.
class TSmtpConfigFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    // Sends one message; the default is sendmail with the frame's security settings.
    using TSender = std::function<void(const TSmtpConfig& config, const std::string& subject,
                                       const std::string& body)>;

    explicit TSmtpConfigFrm(QWidget* parent = nullptr);
    // Every text trimmed (the password too); a port that is not a number gives 25.
    TSmtpConfig GetConfig() const;
    // Fills the controls without reporting a change.
    void SetConfig(const TSmtpConfig& config);

    // Where "Test" shows its wait and its error; must be set before "Test" is used.
    void SetInteraction(IUserInteraction* ui) { ui_ = ui; }
    // The extra trusted CA and TLS mode of the test message.
    void SetSecurity(const TQzSMTPSecurity& security) { security_ = security; }
    void SetSender(TSender sender) { sender_ = std::move(sender); }
    // Runs the sending (the window hands in its worker); the default runs it in place.
    using TRunner = std::function<void(const std::function<void()>& work)>;
    void SetRunner(TRunner runner) { runner_ = std::move(runner); }
    // "Test": under the wait "Sending test message" sends "Test message from <title>", then
    // says to whom and through which server it was sent, or why it failed, naming the server
    // and port.
    void TestClick();

    QPushButton* TestButton() const { return test_; }
    QLineEdit* Edit(const char* objectName) const;
    TPasswordEdit* PasswordEdit() const { return password_; }
    QCheckBox* UseBox() const { return use_; }

  private:
    QLineEdit* AddEdit(const char* name);

    QCheckBox* use_;
    QLineEdit *server_, *port_, *user_, *from_, *to_;
    TPasswordEdit* password_;
    QPushButton* test_;
    IUserInteraction* ui_ = nullptr;
    TQzSMTPSecurity security_;
    TSender sender_;
    TRunner runner_;
};
