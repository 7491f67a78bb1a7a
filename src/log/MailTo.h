#pragma once

#include <string>
#include <vector>

// Hands a message to the desktop mail client through the xdg-email program (or the program
// configured as MailClientProgram). Addresses must be plain addresses; attachments must be
// readable files. Failures raise EqzException with the message of the matching mail error.
//
// The desktop client always opens its compose window: showDialog is accepted for callers
// that ask for it, but there is no way to send without the window.
void MailTo(const std::vector<std::string>& to, const std::vector<std::string>& cc,
            const std::vector<std::string>& bcc, bool showDialog, const std::string& body,
            const std::string& subject, const std::vector<std::string>& attachments);

// MailTo with recipients in To only and the compose window shown.
void SimpleMailTo(const std::vector<std::string>& recipients, const std::string& subject,
                  const std::string& body, const std::vector<std::string>& attachments);

// The same with an explicit program, for tests and special installations.
void MailToWith(const std::string& program, const std::vector<std::string>& to,
                const std::vector<std::string>& cc, const std::vector<std::string>& bcc,
                const std::string& body, const std::string& subject,
                const std::vector<std::string>& attachments);

// The text for a mail failure code (1 user cancelled, 2 general failure, 3 login failure,
// 5 insufficient memory, 9 too many files, 10 too many recipients, 11 attachment not found,
// 12 attachment open failure, 14 unknown recipient, 15 bad recipient type, 18 text too large,
// 21 ambiguous recipient); empty for other codes.
std::string MailErrorText(int code);

// True for an address the mail program can take as it is: local@domain of the characters
// allowed in addresses, without blanks, "?", "&" or "%" (which would change the mailto link).
bool IsPlainMailAddress(const std::string& address);
