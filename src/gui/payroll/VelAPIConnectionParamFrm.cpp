/*
 * Edits the connection settings of the API adapter: one field holds the host with an optional
 * ":port", next to a user name, a password and a save-password box, all watched for changes.
 * SplitAddress breaks the field at colons. AddressProblem checks the parts, and ShowAddressProblem
 * shows its message in a label under the field on every edit. SetParam writes the port into the
 * field only when it differs from kDefaultPort, and GetParam reads it back with ParsePort, falling
 * back to kDefaultPort. IsValid needs a well-formed address, a user name and a password.
 */
#include "gui/payroll/VelAPIConnectionParamFrm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

// The port used when the address carries none; SetParam omits it from the field and HelpText names
// it.
constexpr int kDefaultPort = 9943;

// Splits at every colon and keeps empty parts: "host:9944" gives {"host", "9944"}, "host" gives
// {"host"}, "host:" gives {"host", ""}, and "a:b:c" gives three parts.
std::vector<std::string> SplitAddress(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        // With no colon left the length is npos, so substr takes the rest.
        parts.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return parts;
}

int ParsePort(const std::string& text) {
    const std::string trimmed = Trim(text);
    size_t used = 0;
    int value = 0;
    try {
        // stoi throws on text that doesn't start with a number or that overflows int; both end in
        // the error below.
        value = std::stoi(trimmed, &used);
    } catch (...) {
        used = 0;
    }
    // The whole trimmed text must be consumed, so "99x" fails although stoi reads 99; the message
    // quotes the untrimmed input.
    if (trimmed.empty() || used != trimmed.size())
        throw EqzException(Format("'%s' is not a valid integer value", text));
    return value;
}

}  // namespace

TVelAPIConnectionParamFrm::TVelAPIConnectionParamFrm(QWidget* parent) : TOptionsBaseFrm(parent) {
    setObjectName("VelAPIConnectionParamFrm");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new QGroupBox("Velmora", this);
    outer->addWidget(group_);
    auto* form = new QFormLayout(group_);
    APIServerEdit = new QLineEdit(group_);
    APIServerEdit->setObjectName("APIServerEdit");
    UserNameEdit = new QLineEdit(group_);
    UserNameEdit->setObjectName("UserNameEdit");
    PasswordEdit = new TPasswordEdit(group_);
    PasswordEdit->setObjectName("PasswordEdit");
    SavePasswordCheck = new QCheckBox("Save password", group_);
    SavePasswordCheck->setObjectName("SavePasswordCheck");
    HelpButton = new QPushButton("&Help", group_);
    HelpButton->setObjectName("HelpButton");
    auto* addressRow = new QHBoxLayout();
    addressRow->addWidget(APIServerEdit, 1);
    addressRow->addWidget(HelpButton);
    form->addRow("API adapter address", addressRow);
    AddressProblemLabel = new QLabel(group_);
    AddressProblemLabel->setObjectName("AddressProblemLabel");
    // Dark red text marks the problem; the label stays hidden until there is one.
    QPalette warning = AddressProblemLabel->palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    AddressProblemLabel->setPalette(warning);
    AddressProblemLabel->setWordWrap(true);
    AddressProblemLabel->hide();
    form->addRow("", AddressProblemLabel);
    form->addRow("Velmora &username", UserNameEdit);
    form->addRow("Velmora pass&word", PasswordEdit);
    form->addRow("", SavePasswordCheck);
    Watch(APIServerEdit);
    Watch(UserNameEdit);
    Watch(PasswordEdit);
    Watch(SavePasswordCheck);
    // The help text goes out with the signal; the frame doesn't show it itself.
    connect(HelpButton, &QPushButton::clicked, this, [this] { emit HelpRequested(HelpText()); });
    // Every edit of the address re-checks it.
    connect(APIServerEdit, &QLineEdit::textChanged, this,
            &TVelAPIConnectionParamFrm::ShowAddressProblem);
}

QString TVelAPIConnectionParamFrm::AddressProblem() const {
    const auto parts = SplitAddress(Trim(APIServerEdit->text().toStdString()));
    if (parts.size() > 2)
        return "API adapter address: write at most one \":\", before the port number";
    // No colon means the default port applies, which is accepted.
    if (parts.size() < 2) return {};
    const std::string port = Trim(parts[1]);
    // At most five digits, which also keeps stoi within int range.
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    // For example, "host:70000" passes the digit test but exceeds 65535 and gets the message
    // ending ', not "70000"'; "host:" gets the message without that ending.
    if (digits && std::stoi(port) >= 1 && std::stoi(port) <= 65535) return {};
    return QString::fromStdString(
        Format("API adapter address: the port after \":\" must be a number from 1 to 65535%s",
               port.empty() ? "" : Format(", not \"%s\"", port).c_str()));
}

void TVelAPIConnectionParamFrm::ShowAddressProblem() {
    const QString problem = AddressProblem();
    AddressProblemLabel->setText(problem);
    AddressProblemLabel->setVisible(!problem.isEmpty());
}

void TVelAPIConnectionParamFrm::SetParam(const TVelAPIConnectionParam& param) {
    TUpdateScope update(*this);
    std::string address = param.APIServerAddress;
    // For example, port 9943 gives just "host", and port 9944 gives "host:9944".
    if (param.APIServerPort != kDefaultPort) address += ":" + std::to_string(param.APIServerPort);
    APIServerEdit->setText(QString::fromStdString(address));
    // Refreshes the label for the loaded address.
    ShowAddressProblem();
    UserNameEdit->setText(QString::fromStdString(param.Username));
    PasswordEdit->SetPassword(param.Password);
    SavePasswordCheck->setChecked(param.SavePassword);
}

TVelAPIConnectionParam TVelAPIConnectionParamFrm::GetParam() const {
    TVelAPIConnectionParam param;
    const std::string address = Trim(APIServerEdit->text().toStdString());
    auto parts = SplitAddress(address);
    // Exactly one colon: host and explicit port; ParsePort throws EqzException on a non-number.
    if (parts.size() == 2) {
        param.APIServerAddress = parts[0];
        param.APIServerPort = ParsePort(parts[1]);
    } else {
        // No colon, or more than one, keeps the whole text as the host with the default port;
        // AddressProblem reports the second case.
        param.APIServerAddress = address;
        param.APIServerPort = kDefaultPort;
    }
    param.Username = Trim(UserNameEdit->text().toStdString());
    // The password is taken as typed, untrimmed, unlike the user name.
    param.Password = PasswordEdit->GetPassword();
    param.SavePassword = SavePasswordCheck->isChecked();
    return param;
}

bool TVelAPIConnectionParamFrm::IsValid() const {
    const std::string address = Trim(APIServerEdit->text().toStdString());
    // The address check runs again here instead of relying on the label.
    return !address.empty() && AddressProblem().isEmpty() &&
           !Trim(UserNameEdit->text().toStdString()).empty() &&
           !PasswordEdit->GetPassword().empty();
}

void TVelAPIConnectionParamFrm::ForceSavePassword() {
    SavePasswordCheck->setChecked(true);
}

void TVelAPIConnectionParamFrm::SetSavePasswordCaption(const QString& caption) {
    SavePasswordCheck->setText(caption);
}

// Fixed text that the Help button emits; the default port it names matches kDefaultPort.
QString TVelAPIConnectionParamFrm::HelpText() {
    return "Please obtain the API adapter address from your service bureau.\n\n"
           "The service bureau configures the Velmora API service in the Velmora Management "
           "Console. The service must be reachable from your computer through the firewalls, "
           "under a public DNS record (for example api.yourbureau.com).\n\n"
           "If you get a socket error, check:\n"
           "  - the server name;\n"
           "  - that a local firewall does not block outbound traffic to the API server on TCP "
           "port 9943;\n"
           "  - that a network firewall does not block it either.\n\n"
           "The default port is 9943. The service can run on another port: write the port "
           "after the host name with a colon, for example api.yourbureau.com:9944.";
}
