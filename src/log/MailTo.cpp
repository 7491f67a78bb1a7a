/*
 * Checks recipients and attachments, builds an argument list for the configured mail program, runs
 * it detached and turns its refusals into EqzException with a text from MailErrorText. MailTo
 * reads the program name from the application configuration and forwards to MailToWith;
 * SimpleMailTo passes To recipients only. MailToWith checks every address and every file before
 * anything is started, so a bad entry raises without launching a process. The child's exit code is
 * mapped onto the mail error codes only when the child ends within the grace time.
 */
#include "log/MailTo.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/AppConfig.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "log/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// Codes passed to RaiseMailError; each has a case in MailErrorText, so the raised message is never
// empty.
const int kUnspecifiedError = 2;
const int kAttachmentNotFound = 11;
const int kAttachmentOpenFailure = 12;
const int kUnknownRecipient = 14;
// How long a mail program may take to report a refusal before the message counts as handed over.
const int kGraceMs = 2000;

// Declared noreturn, which is why the cases of the exit-code switch in MailToWith need no break
// after calling it.
[[noreturn]] void RaiseMailError(int code) {
    throw EqzException(MailErrorText(code));
}

}  // namespace

// A code without a case, such as 0 or 4, gives an empty string.
std::string MailErrorText(int code) {
    switch (code) {
        case 1:
            return "The user canceled one of the dialog boxes; no message was sent.";
        case 2:
            return "One or more unspecified errors occurred; no message was sent.";
        case 3:
            return "There was no default logon, and the user failed to log on successfully when "
                   "the logon dialog box was displayed. No message was sent.";
        case 5:
            return "There was insufficient memory to proceed. No message was sent.";
        case 9:
            return "There were too many file attachments; no message was sent.";
        case 10:
            return "There were too many recipients; no message was sent.";
        case 11:
            return "The specified attachment was not found. No message was sent.";
        case 12:
            return "The specified attachment could not be open; no message was sent.";
        case 14:
            return "A recipient did not appear in the address list; no message was sent.";
        case 15:
            return "The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message "
                   "was sent.";
        case 18:
            return "The text in the message was too large to sent; the message was not sent.";
        case 21:
            return "A recipient matched more than one of the recipient descriptor structures and "
                   "MAPI_DIALOG was not set. No message was sent.";
        default:
            return {};
    }
}

// Refuses an address with no '@', a leading '@' (at == 0), nothing after the '@', a second '@', or
// a leading '-' that the program would read as an option. Example: "a@b" passes, and "a@" fails
// because at + 1 >= size (2 >= 2).
bool IsPlainMailAddress(const std::string& address) {
    size_t at = address.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= address.size() ||
        address.find('@', at + 1) != std::string::npos || address[0] == '-')
        return false;
    // Every character, '@' included, must be an alphanumeric or one of the listed symbols; the
    // cast to unsigned char keeps isalnum defined for bytes above 127.
    for (char c : address) {
        bool allowed = std::isalnum(static_cast<unsigned char>(c)) ||
                       std::strchr(".!#$*+/=^_`{|}~'-@", c) != nullptr;
        if (!allowed) return false;
    }
    return true;
}

void MailToWith(const std::string& program, const std::vector<std::string>& to,
                const std::vector<std::string>& cc, const std::vector<std::string>& bcc,
                const std::string& body, const std::string& subject,
                const std::vector<std::string>& attachments) {
    // Addresses in all three lists are checked before the empty test, so an invalid address and a
    // message with no recipients both raise code 14.
    for (const auto* list : {&to, &cc, &bcc})
        for (const auto& address : *list)
            if (!IsPlainMailAddress(address)) RaiseMailError(kUnknownRecipient);
    if (to.empty() && cc.empty() && bcc.empty()) RaiseMailError(kUnknownRecipient);

    // Options and their values go in as separate elements, and the To addresses are appended last
    // as plain arguments after every option.
    std::vector<std::string> args{program, "--utf8"};
    if (!subject.empty()) args.insert(args.end(), {"--subject", subject});
    if (!body.empty()) args.insert(args.end(), {"--body", body});
    for (const auto& address : cc) args.insert(args.end(), {"--cc", address});
    for (const auto& address : bcc) args.insert(args.end(), {"--bcc", address});
    // Each attachment must be an existing regular file (code 11 otherwise) and readable by this
    // process (code 12 otherwise). It is passed as an absolute path, so the child does not resolve
    // a relative name against a different folder.
    for (const auto& attachment : attachments) {
        std::error_code error;
        if (!fs::is_regular_file(attachment, error)) RaiseMailError(kAttachmentNotFound);
        if (::access(attachment.c_str(), R_OK) != 0) RaiseMailError(kAttachmentOpenFailure);
        args.insert(args.end(), {"--attach", fs::absolute(attachment).string()});
    }
    args.insert(args.end(), to.begin(), to.end());

    // The program may wait for the mail client it starts: the window never waits for that. A
    // program still running after the grace time has handed the message over.
    std::optional<TChildProcessResult> ended = StartDetachedProcessAndWait(args, kGraceMs);
    // No result means the program was still running after kGraceMs, and that counts as a
    // successful hand-over.
    if (!ended) return;
    const TChildProcessResult& result = *ended;
    // Only exit codes 0, 2, 3, 4 and 5 have their own meaning. Any other code, 1 included, raises
    // a message that quotes the code and the program's trimmed output.
    switch (result.ExitCode) {
        case 0:
            return;
        case 2:
            RaiseMailError(kAttachmentNotFound);  // a file does not exist
        case 5:
            RaiseMailError(kAttachmentOpenFailure);  // no permission to read a file
        case 3:
            throw EqzException("No desktop mail client was found; no message was sent.");
        case 4:
            RaiseMailError(kUnspecifiedError);  // the action failed
        default:
            throw EqzException(Format("The mail program %s failed (exit code %d): %s", program,
                                      result.ExitCode, Trim(result.Output)));
    }
}

void MailTo(const std::vector<std::string>& to, const std::vector<std::string>& cc,
            const std::vector<std::string>& bcc, bool /*showDialog*/, const std::string& body,
            const std::string& subject, const std::vector<std::string>& attachments) {
    MailToWith(GetAppConfig().MailClientProgram, to, cc, bcc, body, subject, attachments);
}

void SimpleMailTo(const std::vector<std::string>& recipients, const std::string& subject,
                  const std::string& body, const std::vector<std::string>& attachments) {
    MailTo(recipients, {}, {}, true, body, subject, attachments);
}
