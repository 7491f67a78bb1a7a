/*
 * Renders a message's header fields as CR LF terminated "Name: value" lines. GetRawHeaderText
 * first resolves the "AUTO" message id and "NOW" date placeholders, then passes each fixed field,
 * in a fixed order, through AddLine. AddLine trims the value, encodes it by its kind and leaves
 * out any field whose value is empty before or after encoding. The Extra pairs come last, in
 * vector order, and only those with a valid name. The clock argument affects only the resolved
 * date.
 */
#include "mail/SmtpClientHeader.h"

#include "common/TextUtils.h"
#include "mail/MimeText.h"

namespace {

// Chooses the encoder in AddLine: Address values go through the address encoder, while
// Unstructured and Token values both go through the unstructured encoder.
enum class TFieldKind { Address, Unstructured, Token };

// A usable name is non-empty printable ASCII with no blank or colon: "X-Tag" passes, but "X Tag",
// "X:Tag" and names with bytes of 0x7F or above fail.
bool IsValidFieldName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x7F || c == ':') return false;
    return true;
}

void AddLine(std::string& out, const std::string& name, const std::string& rawValue,
             TFieldKind kind) {
    std::string value = Trim(rawValue);
    if (value.empty()) return;
    switch (kind) {
        case TFieldKind::Address:
            // Passes the width of the "Name: " prefix already on the line, for example 4 for "To".
            value = EncodeAddressHeaderValue(value, name.size() + 2);
            break;
        case TFieldKind::Unstructured:
            value = EncodeUnstructuredHeaderValue(value);
            break;
        case TFieldKind::Token:
            value = EncodeUnstructuredHeaderValue(value);
            break;
    }
    // Trimmed again so a value that encodes to nothing but blanks is dropped rather than written
    // as an empty field.
    value = Trim(value);
    if (value.empty()) return;
    out += name + ": " + value + "\r\n";
}

}  // namespace

TQzSMTPClientHeader::TQzSMTPClientHeader() = default;

std::string TQzSMTPClientHeader::GetRawHeaderText(const IClockPtr& clock) const {
    using K = TFieldKind;
    std::string messageId = Trim(MessageId);
    // SameText matches "auto" in any case, and the generated identifier is wrapped in angle
    // brackets.
    if (SameText(messageId, "AUTO")) messageId = "<" + QzSMTPClientGenerateMessageID() + ">";
    std::string date = Trim(Date);
    // With no clock given, the system's Now() supplies the time.
    if (SameText(date, "NOW")) date = QzDateTimeToRfc822Str(clock ? clock->Now() : Now());

    std::string out;
    AddLine(out, "From", From, K::Address);
    AddLine(out, "Sender", Sender, K::Address);
    AddLine(out, "To", To, K::Address);
    AddLine(out, "cc", Cc, K::Address);
    AddLine(out, "bcc", Bcc, K::Address);
    AddLine(out, "Reply-To", ReplyTo, K::Address);
    AddLine(out, "Subject", Subject, K::Unstructured);
    AddLine(out, "Message-ID", messageId, K::Token);
    AddLine(out, "References", References, K::Token);
    AddLine(out, "Comments", Comments, K::Unstructured);
    AddLine(out, "Date", date, K::Token);
    AddLine(out, "Content-Type", ContentType, K::Token);
    AddLine(out, "Content-Transfer-Encoding", ContentTransferEncoding, K::Token);
    AddLine(out, "MIME-Version", MimeVersion, K::Token);
    AddLine(out, "Priority", Priority, K::Token);
    AddLine(out, "Disposition-Notification-To", DispositionNotificationTo, K::Address);
    for (const auto& [name, value] : Extra) {
        std::string trimmedName = Trim(name);
        if (!IsValidFieldName(trimmedName) || Trim(value).empty()) continue;
        AddLine(out, trimmedName, value, K::Unstructured);
    }
    return out;
}
