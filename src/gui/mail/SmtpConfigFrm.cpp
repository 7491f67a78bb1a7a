/*
 * Edits the mail account settings in a form of watched controls, converts them to and from a
 * TSmtpConfig, and sends a test message with them. GetConfig trims every text and parses the port,
 * and SetConfig loads the controls inside an update scope. TestClick builds its message from the
 * current controls and hands it to the replaceable sender, through the runner when one is set. It
 * reports the outcome through the interaction object.
 */
#include "gui/mail/SmtpConfigFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/TextUtils.h"
#include "common/UserInteraction.h"

TSmtpConfigFrm::TSmtpConfigFrm(QWidget* parent) : TOptionsBaseFrm(parent) {
    setObjectName("SmtpConfigFrm");
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox("Email configuration", this);
    outer->addWidget(group);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(group);
    use_ = new QCheckBox("Send email when error happens", group);
    use_->setObjectName("Use");
    Watch(use_);
    layout->addWidget(use_);
    auto* smtp = new QGroupBox("SMTP", group);
    auto* form = new QFormLayout(smtp);
    server_ = AddEdit("Server");
    port_ = AddEdit("Port");
    // Shown until SetConfig loads a saved port.
    port_->setText("25");
    port_->setMaximumWidth(80);
    user_ = AddEdit("UserName");
    // The password control is created directly rather than through AddEdit, so it is watched
    // separately.
    password_ = new TPasswordEdit(smtp);
    password_->setObjectName("Password");
    Watch(password_);
    from_ = AddEdit("AddressFrom");
    to_ = AddEdit("AddressTo");
    // addRow reparents the edits that AddEdit created into the SMTP group box.
    form->addRow("Server", server_);
    form->addRow("Port", port_);
    form->addRow("User (optional)", user_);
    form->addRow("Password (optional)", password_);
    form->addRow("From: address", from_);
    form->addRow("To: address", to_);
    layout->addWidget(smtp);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    test_ = new QPushButton("Test &mail", group);
    test_->setObjectName("Test");
    buttons->addWidget(test_);
    layout->addLayout(buttons);
    group->setMaximumWidth(520);
    connect(test_, &QPushButton::clicked, this, &TSmtpConfigFrm::TestClick);
    // The default captures this, so security_ is read when a test is sent, not when the frame is
    // built; SetSecurity after construction still applies.
    sender_ = [this](const TSmtpConfig& config, const std::string& subject,
                     const std::string& body) { sendmail(config, subject, body, {}, security_); };
}

QLineEdit* TSmtpConfigFrm::AddEdit(const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    Watch(edit);
    return edit;
}

// Finds an edit by its object name; for example, "Port" returns the port field.
QLineEdit* TSmtpConfigFrm::Edit(const char* objectName) const {
    return findChild<QLineEdit*>(objectName);
}

TSmtpConfig TSmtpConfigFrm::GetConfig() const {
    TSmtpConfig config;
    config.Server = Trim(server_->text().toStdString());
    config.UserName = Trim(user_->text().toStdString());
    config.Password = Trim(password_->GetPassword());
    config.Port = ParseSmtpPort(Trim(port_->text().toStdString()));
    config.AddressFrom = Trim(from_->text().toStdString());
    config.AddressTo = Trim(to_->text().toStdString());
    config.Use = use_->isChecked();
    return config;
}

void TSmtpConfigFrm::SetConfig(const TSmtpConfig& config) {
    TUpdateScope scope(*this);
    server_->setText(QString::fromStdString(config.Server));
    user_->setText(QString::fromStdString(config.UserName));
    password_->SetPassword(config.Password);
    // A port of 25 shows as "25".
    port_->setText(QString::number(config.Port));
    from_->setText(QString::fromStdString(config.AddressFrom));
    to_->setText(QString::fromStdString(config.AddressTo));
    use_->setChecked(config.Use);
}

void TSmtpConfigFrm::TestClick() {
    const std::string title = QApplication::applicationName().toStdString();
    const TSmtpConfig config = GetConfig();
    // Built before sending so the error can name it; for example, server "mail" with port 587
    // gives "mail:587".
    const std::string server = Format("%s:%d", config.Server, config.Port);
    try {
        // ui_ must be set; the wait object ends when the block exits, so the wait is gone before
        // the error or success message appears.
        TWaitScope wait(*ui_, "Sending test message");
        auto send = [&] {
            sender_(config, Format("Test message from %s", title),
                    Format("%s email test successful!", title));
        };
        // When set, the runner decides where the sending runs; the lambda captures by reference,
        // so the runner must finish the work before returning.
        if (runner_)
            runner_(send);
        else
            send();
    } catch (const std::exception& error) {
        ui_->ShowError(
            Format("The test message could not be sent through %s: %s", server, error.what()));
        return;
    }
    // Reached only when sending returned without throwing.
    ui_->ShowMessage(
        Format("The test message was sent to %s through %s.", config.AddressTo, server));
}
